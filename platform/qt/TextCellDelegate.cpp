#include "platform/qt/TextCellDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

namespace {

// Enough for every visible cell of a large window several times over; the
// cache is emptied when it fills (texts that are still shown come back at
// the next paint).
constexpr qsizetype kMaxLayouts = 1024;

void layOutLine(QTextLayout& layout, int width) {
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

} // namespace

size_t qHash(const TextCellDelegate::Key& k, size_t seed) {
    return qHashMulti(seed, k.text, k.font, k.size.width(), k.size.height(), k.alignment, k.elide,
                      k.direction);
}

const TextCellDelegate::Laid& TextCellDelegate::laid(const QString& text, const QStyleOptionViewItem& opt,
                                                     const QRect& textRect) const {
    Key key{text,
            opt.font,
            textRect.size(),
            int(opt.displayAlignment),
            int(opt.textElideMode),
            int(opt.direction)};
    auto it = m_cache.find(key);
    if (it != m_cache.end()) return *it;
    if (m_cache.size() >= kMaxLayouts) m_cache.clear();

    // The same steps as the common style's item text: a layout one line wide
    // to find the vertical place and whether the text must be elided, then
    // the layout of the text as shown.
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));

    QTextLayout whole(text, opt.font);
    whole.setTextOption(textOption);
    layOutLine(whole, textRect.width());
    const QRect placed = QStyle::alignedRect(Qt::LeftToRight, opt.displayAlignment,
                                             whole.boundingRect().size().toSize(), textRect);
    QString shown = text;
    if (whole.lineCount() == 1 && whole.lineAt(0).naturalTextWidth() > textRect.width())
        shown = QFontMetrics(opt.font).elidedText(text, opt.textElideMode, textRect.width());

    Laid entry;
    entry.text.setText(shown);
    entry.text.setTextFormat(Qt::PlainText);
    entry.text.setTextOption(textOption);
    entry.text.setTextWidth(textRect.width());
    entry.text.setPerformanceHint(QStaticText::AggressiveCaching);
    entry.text.prepare(QTransform(), opt.font);
    entry.offset = QPointF(0, placed.top() - textRect.top());
    return *m_cache.insert(std::move(key), std::move(entry));
}

void TextCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const bool plain =
        style->name() == QLatin1String("fusion") && !opt.text.isEmpty() &&
        !(opt.features & (QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator |
                          QStyleOptionViewItem::HasDecoration)) &&
        !(opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)) &&
        !opt.text.contains(QLatin1Char('\n')) && !opt.text.contains(QChar::LineSeparator);
    if (!plain) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }

    // Without a check box or an icon the text has the whole cell less the
    // focus margin, and the style paints only the panel beneath it.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);

    QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active)) cg = QPalette::Inactive;
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    painter->setPen(opt.palette.color(cg, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                               : QPalette::Text));
    const Laid& l = laid(opt.text, opt, textRect);
    painter->setFont(opt.font);
    painter->drawStaticText(QPointF(textRect.topLeft()) + l.offset, l.text);
    painter->restore();
}
