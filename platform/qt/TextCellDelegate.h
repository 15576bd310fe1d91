#pragma once

#include <QFont>
#include <QHash>
#include <QPointF>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <QStyledItemDelegate>
#include <QTextLayout>

// Paints plain one-line text cells as the style's own item delegate does,
// but keeps each cell text shaped, elided and placed: repainting a row
// otherwise shapes every cell's text twice (once to elide, once to draw),
// which is most of the cost of a check's repaint; a kept text is drawn from
// its recorded glyphs. Anything else (wrapped or
// multi-line text, icons, check boxes, focus, editing, other styles) goes to
// the base delegate unchanged.
class TextCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    struct Key {
        QString text;
        QFont font;
        QSize size;
        int alignment;
        int elide;
        int direction;
        bool operator==(const Key&) const = default;
    };

private:
    struct Laid {
        QStaticText text;
        QPointF offset; // paint position from the text rectangle's top left
    };
    const Laid& laid(const QString& text, const QStyleOptionViewItem& opt, const QRect& textRect) const;

    mutable QHash<Key, Laid> m_cache;
};

size_t qHash(const TextCellDelegate::Key& k, size_t seed = 0);
