#pragma once

#include <QGroupBox>

// A frame as the forms show one: an etched line round the box with the
// caption standing on its top edge. Controls inside are placed in twips from
// the box's top-left corner and start below the caption; the contents rect
// is the room between the lines, under the caption.
class FrameBox final : public QGroupBox {
    Q_OBJECT
public:
    FrameBox(const QString& caption, QWidget* parent);

    // Where the caption is drawn; the top line runs through it at lineTop().
    QRect captionRect() const;
    int lineTop() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // QGroupBox measures its margins by the style, which puts the caption
    // above the line; these follow the caption on the line instead.
    void fitMargins();
};
