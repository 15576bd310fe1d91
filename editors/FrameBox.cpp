#include "editors/FrameBox.h"

#include "platform/Twips.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace {

constexpr int kCaptionLeft = 90; // twips from the frame's left edge
constexpr int kCaptionPad = 2;   // pixels of background either side of the text
constexpr int kLine = 2;         // an etched line: a dark and a light pixel

} // namespace

FrameBox::FrameBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {
    fitMargins();
}

QRect FrameBox::captionRect() const {
    const QFontMetrics fm(font());
    const int width = fm.size(Qt::TextShowMnemonic, title()).width();
    return QRect(TwipsToPixels(kCaptionLeft), 0, width + 2 * kCaptionPad, fm.height());
}

int FrameBox::lineTop() const {
    return QFontMetrics(font()).height() / 2;
}

void FrameBox::fitMargins() {
    setContentsMargins(kLine, captionRect().bottom() + 1, kLine, kLine);
}

void FrameBox::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitMargins();
}

void FrameBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Etched as on the grey forms: a shadow line with a highlight beside it.
    const int w = width() - kLine;
    const int h = height() - lineTop() - kLine;
    p.setPen(QColor(128, 128, 128));
    p.drawRect(0, lineTop(), w, h);
    p.setPen(Qt::white);
    p.drawRect(1, lineTop() + 1, w, h);
    if (title().isEmpty()) return;
    const QRect caption = captionRect();
    p.fillRect(caption, palette().brush(QPalette::Window));
    style()->drawItemText(&p, caption.adjusted(kCaptionPad, 0, -kCaptionPad, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                          title(), QPalette::WindowText);
}
