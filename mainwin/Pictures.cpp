/*
 * Draws the program's pictures with QPainter at run time from a shared palette and three helpers:
 * beatPath gives the heartbeat trace, drawNode a small computer with a status dot, and
 * drawCheckGlyph the icon of one check type. Splash, Heartbeat, Emblem and AboutStrip each paint
 * and return a new pixmap and share no state between calls.
 */
#include "mainwin/Pictures.h"

#include "store/AppInfo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// The palette is shared by every picture: kUp and kDown mark a system that is up or down.
const QColor kNight(11, 37, 69);
const QColor kDeep(19, 49, 92);
const QColor kSea(29, 78, 137);
const QColor kUp(76, 217, 100);
const QColor kDown(235, 87, 87);
const QColor kPale(220, 232, 245);

// Sizes are set in pixels rather than points, so text keeps its place in the fixed-size pixmaps.
QFont font(int pixelSize, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// One beat of an electrocardiogram across the rectangle: flat, a small bump,
// the sharp spike, a dip and flat again.
QPainterPath beatPath(const QRectF& r) {
    // The at lambda maps fractions: fx runs across the width, and fy runs upward from the middle
    // in half-heights. For a 100 by 40 rectangle at the origin, mid and h are both 20, so the
    // spike at (0.53, 0.95) lands at (53, 1), one pixel below the top.
    const double mid = r.center().y(), h = r.height() / 2;
    auto at = [&](double fx, double fy) { return QPointF(r.left() + fx * r.width(), mid - fy * h); };
    QPainterPath p(at(0, 0));
    p.lineTo(at(0.30, 0));
    p.quadTo(at(0.34, 0.25), at(0.38, 0));
    p.lineTo(at(0.44, 0));
    p.lineTo(at(0.48, -0.3));
    p.lineTo(at(0.53, 0.95));
    p.lineTo(at(0.58, -0.8));
    p.lineTo(at(0.62, 0));
    p.quadTo(at(0.70, 0.35), at(0.78, 0));
    p.lineTo(at(1.0, 0));
    return p;
}

// Draws a box 2 radius wide and 1.5 radius tall, centred on c, with a status dot at its upper
// right. A radius of 16 gives a 32 by 24 box and a dot of radius about 3.5, centred 8.8 to the
// right of c and 4.8 above it.
void drawNode(QPainter& p, const QPointF& c, double radius, const QColor& state) {
    p.setPen(QPen(kPale, 1.5));
    p.setBrush(kDeep);
    p.drawRoundedRect(QRectF(c.x() - radius, c.y() - radius * 0.75, radius * 2, radius * 1.5), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(state);
    p.drawEllipse(QPointF(c.x() + radius * 0.55, c.y() - radius * 0.3), radius * 0.22, radius * 0.22);
}

// A small glyph per check type for the About picture.
void drawCheckGlyph(QPainter& p, const QRectF& r, int kind) {
    // The painter is saved and restored so the pen, brush and rotations set here do not leak into
    // the caller's painter.
    p.save();
    p.setPen(QPen(kSea, 2));
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    // kind follows the AboutStrip row order, and any index past 4, such as SERVICE at 5, gets the
    // gear.
    switch (kind) {
    case 0: // echo: rings
        // For a 26-pixel box the rings have radii of about 3.7, 7.4 and 11.1, so the outer ring
        // stays inside the 13-pixel half width.
        for (int i = 1; i <= 3; ++i)
            p.drawEllipse(c, i * r.width() / 7, i * r.width() / 7);
        break;
    case 1: // page
        p.drawRect(r.adjusted(4, 2, -4, -2));
        p.drawLine(QPointF(r.left() + 7, r.top() + 7), QPointF(r.right() - 7, r.top() + 7));
        p.drawLine(QPointF(r.left() + 7, r.top() + 12), QPointF(r.right() - 7, r.top() + 12));
        break;
    case 2: // envelope
        p.drawRect(r.adjusted(2, 5, -2, -5));
        p.drawLine(QPointF(r.left() + 2, r.top() + 5), c);
        p.drawLine(c, QPointF(r.right() - 2, r.top() + 5));
        break;
    case 3: // folder
        p.drawRect(r.adjusted(2, 6, -2, -3));
        p.drawLine(QPointF(r.left() + 2, r.top() + 6), QPointF(r.left() + 8, r.top() + 2));
        p.drawLine(QPointF(r.left() + 8, r.top() + 2), QPointF(r.left() + 13, r.top() + 6));
        break;
    case 4: // terminal
        p.drawRect(r.adjusted(2, 3, -2, -3));
        p.drawText(r.adjusted(5, 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(">_"));
        break;
    default: // gear
        p.drawEllipse(c, r.width() / 4, r.width() / 4);
        // Draws eight spokes 45 degrees apart, each from the rim at a quarter of the width out to
        // width/2.6, which is 6.5 to 10 pixels for a 26-pixel box.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(c);
            p.rotate(i * 45);
            p.drawLine(QPointF(r.width() / 4, 0), QPointF(r.width() / 2.6, 0));
            p.restore();
        }
        break;
    }
    p.restore();
}

} // namespace

namespace Pictures {

QPixmap Splash(const QSize& size) {
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0, kSea);
    bg.setColorAt(0.6, kDeep);
    bg.setColorAt(1, kNight);
    p.fillRect(r, bg);

    // A faint map grid.
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    // Grid lines are drawn every 20 pixels in both directions, in white at a low alpha over the
    // gradient.
    for (int x = 0; x < size.width(); x += 20)
        p.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 20)
        p.drawLine(0, y, size.width(), y);

    // Systems on a network, one of them down.
    const double w = r.width(), h = r.height();
    const QPointF hub(w * 0.77, h * 0.29);
    // The positions are fractions of the size, so the network scales with the picture while the
    // title below stays at fixed pixels.
    const QPointF nodes[] = {{w * 0.62, h * 0.11},
                             {w * 0.92, h * 0.10},
                             {w * 0.94, h * 0.41},
                             {w * 0.64, h * 0.44},
                             {w * 0.84, h * 0.50}};
    p.setPen(QPen(QColor(220, 232, 245, 150), 1.5, Qt::DashLine));
    // The links are drawn before the nodes, so each box covers the line ends at its centre.
    for (const QPointF& n : nodes)
        p.drawLine(hub, n);
    drawNode(p, hub, 16, kUp);
    for (size_t i = 0; i < std::size(nodes); ++i)
        drawNode(p, nodes[i], 11, i == 2 ? kDown : kUp);

    // Title and subtitle.
    p.setPen(Qt::white);
    p.setFont(font(44, true));
    p.drawText(QRectF(22, 64, w * 0.6, 56), Qt::AlignLeft | Qt::AlignVCenter, ProgramTitle());
    p.setPen(kPale);
    p.setFont(font(14));
    p.drawText(QRectF(24, 118, w * 0.6, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Network Monitoring Console"));

    // The heartbeat across the middle.
    p.setPen(QPen(kUp, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(beatPath(QRectF(0, h * 0.54, w, h * 0.16)));

    // The plain band at the bottom for the version lines.
    QLinearGradient band(QPointF(0, h * 0.70), QPointF(0, h));
    band.setColorAt(0, QColor(11, 37, 69, 0));
    band.setColorAt(0.3, QColor(8, 24, 46, 230));
    band.setColorAt(1, QColor(8, 24, 46, 255));
    // The band fades from transparent at 70 percent of the height to nearly opaque, leaving the
    // bottom 30 percent dark and plain.
    p.fillRect(QRectF(0, h * 0.70, w, h * 0.30), band);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    // The border is inset by half a pixel so the one-pixel line lies on pixel centres and stays
    // sharp under antialiasing.
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    return pm;
}

QPixmap Heartbeat(const QSize& size, bool lit) {
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    p.fillRect(r, QColor(12, 26, 40));
    p.setPen(QPen(QColor(40, 80, 60), 1));
    for (int x = 6; x < size.width(); x += 12)
        p.drawLine(x, 0, x, size.height());
    const QRectF trace = r.adjusted(4, 4, -4, -4);
    p.setPen(
        QPen(lit ? kUp : QColor(45, 95, 60), lit ? 2.2 : 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(beatPath(trace));
    if (lit) {
        // Repeats beatPath's spike point (0.53, 0.95) inside trace, so the glow stays on the spike
        // only while both use these fractions. A 60 by 30 picture gives a 52 by 22 trace at (4, 4)
        // and a spike at about (31.6, 4.6).
        const QPointF spike(trace.left() + 0.53 * trace.width(),
                            trace.center().y() - 0.95 * trace.height() / 2);
        QRadialGradient glow(spike, 8);
        glow.setColorAt(0, QColor(190, 255, 200, 230));
        glow.setColorAt(1, QColor(76, 217, 100, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(spike, 8, 8);
    }
    p.setPen(QPen(QColor(70, 90, 110), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    return pm;
}

QPixmap Emblem(const QSize& size) {
    QPixmap pm(size);
    // The pixmap is filled transparent first because the screen and the stand leave most of the
    // rectangle unpainted.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    // The screen takes the top three quarters of the rectangle, less 1 pixel at the left, right
    // and top, and the stand fills the rest.
    const QRectF screen = r.adjusted(1, 1, -1, -r.height() * 0.25);
    p.setPen(QPen(QColor(60, 70, 80), 1.5));
    p.setBrush(kNight);
    p.drawRoundedRect(screen, 3, 3);
    p.setPen(QPen(kUp, 1.6));
    p.drawPath(beatPath(screen.adjusted(3, 3, -3, -3)));
    p.setPen(QPen(QColor(60, 70, 80), 2));
    const double cx = r.center().x();
    p.drawLine(QPointF(cx, screen.bottom()), QPointF(cx, r.bottom() - 2));
    p.drawLine(QPointF(cx - r.width() * 0.25, r.bottom() - 1.5),
               QPointF(cx + r.width() * 0.25, r.bottom() - 1.5));
    return pm;
}

QPixmap AboutStrip(int width) {
    struct Check {
        const char* name;
        const char* what;
    };
    const Check checks[] = {
        {"PING", "an echo from every address"},      {"HTTP", "a page from every server"},
        {"SMTP", "a greeting from every mail host"}, {"FILE", "every file and share"},
        {"TELNET", "every port 23 that answers"},    {"SERVICE", "every service running"}};
    const int rowH = 40;
    // Allows 150 pixels for the title, 40 for each check row and 260 for the closing part, so six
    // checks give a 650-pixel strip.
    const int height = 150 + int(std::size(checks)) * rowH + 260;
    QPixmap pm(width, height);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width;

    // Top: the title, to start from.
    p.setPen(kDeep);
    p.setFont(font(30, true));
    p.drawText(QRectF(0, 24, w, 40), Qt::AlignCenter, ProgramTitle());
    p.setFont(font(12));
    p.setPen(QColor(70, 80, 95));
    p.drawText(QRectF(0, 64, w, 20), Qt::AlignCenter, QStringLiteral("Network Monitoring Console"));
    p.setPen(QPen(kUp, 2));
    p.drawPath(beatPath(QRectF(10, 92, w - 20, 36)));

    // What it watches.
    int y = 150;
    for (size_t i = 0; i < std::size(checks); ++i, y += rowH) {
        drawCheckGlyph(p, QRectF(12, y + 6, 26, 26), int(i));
        p.setPen(kDeep);
        p.setFont(font(13, true));
        p.drawText(QRectF(48, y + 2, w - 80, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(checks[i].name));
        p.setPen(QColor(80, 90, 105));
        p.setFont(font(11));
        p.drawText(QRectF(48, y + 19, w - 56, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(checks[i].what));
        p.setPen(Qt::NoPen);
        p.setBrush(kUp);
        p.drawEllipse(QPointF(w - 20, y + 11), 5, 5);
    }

    // How it tells.
    y += 20;
    p.setPen(kDeep);
    p.setFont(font(13, true));
    p.drawText(QRectF(0, y, w, 20), Qt::AlignCenter, QStringLiteral("When a system goes down"));
    p.setFont(font(11));
    p.setPen(QColor(80, 90, 105));
    const char* lines[] = {"e-mail", "alpha and numeric pagers", "SMS", "logs and web pages"};
    // With six rows the heading sits at y 410 and the four lines at 436 to 496. The nodes are
    // centred at 548, well inside the 650-pixel strip.
    y += 26;
    for (const char* line : lines) {
        p.drawText(QRectF(0, y, w, 18), Qt::AlignCenter, QString::fromLatin1(line));
        y += 20;
    }
    y += 12;
    // Three nodes are drawn 40 pixels apart, with the middle one shown down.
    drawNode(p, QPointF(w / 2 - 40, y + 20), 13, kUp);
    drawNode(p, QPointF(w / 2, y + 20), 13, kDown);
    drawNode(p, QPointF(w / 2 + 40, y + 20), 13, kUp);
    return pm;
}

} // namespace Pictures
