#include "mainwin/PanelLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QVarLengthArray>

PanelLabel::PanelLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PanelLabel::keepPiece(const QString& text) {
    if (m_pieces.contains(text)) return;
    Piece pc{QStaticText(text), QFontMetricsF(font()).horizontalAdvance(text)};
    pc.text.setTextFormat(Qt::PlainText);
    pc.text.setPerformanceHint(QStaticText::AggressiveCaching);
    pc.text.prepare(QTransform(), font());
    m_pieces.insert(text, std::move(pc));
}

bool PanelLabel::kernsAcross(QChar a, QChar b) {
    const quint32 key = (quint32(a.unicode()) << 16) | b.unicode();
    auto it = m_kerns.find(key);
    if (it == m_kerns.end()) {
        const QFontMetricsF fm(font());
        const qreal apart = fm.horizontalAdvance(a) + fm.horizontalAdvance(b);
        it = m_kerns.insert(key, fm.horizontalAdvance(QString(a) + b) != apart);
    }
    return *it;
}

bool PanelLabel::drawInPieces(QPainter& p, const QString& text, const QRect& inside, Qt::Alignment align) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    auto word = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char(' '); };
    QVarLengthArray<QString, 16> cuts;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = from + 1;
        if (word(text[from]))
            while (to < text.size() && word(text[to]))
                ++to;
        // Pieces placed side by side lose the kerning between them: only
        // where the font has none at a cut is the text drawn in pieces.
        if (from > 0 && kernsAcross(text[from - 1], text[from])) return false;
        cuts.append(text.mid(from, to - from));
        from = to;
    }
    // Bounded: texts that come and go (counts, dates) must not grow it.
    if (m_pieces.size() + cuts.size() > kMostPieces) m_pieces.clear();
    // All pieces are made before any is held: a later insertion may move them.
    for (const QString& c : cuts)
        keepPiece(c);
    QVarLengthArray<const Piece*, 16> pieces;
    qreal width = 0;
    for (const QString& c : cuts) {
        pieces.append(&*m_pieces.constFind(c));
        width += pieces.back()->advance;
    }
    // Placed as one line of the whole text would be.
    const QFontMetricsF fm(font());
    qreal x = inside.left();
    if (align & Qt::AlignRight)
        x = inside.left() + inside.width() - width;
    else if (align & Qt::AlignHCenter)
        x = inside.left() + (inside.width() - width) / 2;
    qreal y = inside.top();
    if (align & Qt::AlignBottom)
        y = inside.top() + inside.height() - fm.height();
    else if (align & Qt::AlignVCenter)
        y = inside.top() + (inside.height() - fm.height()) / 2;
    for (const Piece* pc : pieces) {
        p.drawStaticText(QPointF(x, y), pc->text);
        x += pc->advance;
    }
    return true;
}

void PanelLabel::changeEvent(QEvent* e) {
    // Laid-out text belongs to one font.
    if (e->type() == QEvent::FontChange) {
        m_pieces.clear();
        m_kerns.clear();
    }
    QLabel::changeEvent(e);
}

void PanelLabel::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), palette().window());
    // A new text repaints the inside only; the frame is drawn when it is exposed.
    if (!contentsRect().contains(e->rect())) drawFrame(&p);
    const QString t = text();
    if (t.isEmpty()) return;

    QRect inside = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    const bool toAnEdge = align & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignTop | Qt::AlignBottom);
    int indentPx = toAnEdge ? indent() : 0;
    if (indentPx < 0 && frameWidth() > 0) indentPx = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (indentPx > 0) {
        if (align & Qt::AlignLeft) inside.setLeft(inside.left() + indentPx);
        if (align & Qt::AlignRight) inside.setRight(inside.right() - indentPx);
        if (align & Qt::AlignTop) inside.setTop(inside.top() + indentPx);
        if (align & Qt::AlignBottom) inside.setBottom(inside.bottom() - indentPx);
    }
    p.setClipRect(inside, Qt::IntersectClip);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    p.setFont(font());
    if (!drawInPieces(p, t, inside, align)) p.drawText(inside, int(align) | Qt::TextSingleLine, t);
}
