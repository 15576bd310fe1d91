#pragma once

#include <QHash>
#include <QLabel>
#include <QStaticText>

class QPainter;

// A one-line label of plain text that changes often (the clock, the activity,
// the status bar panels). It paints every pixel of its rectangle itself, so a
// new text repaints this label and not the frame or bar behind it. Text is
// drawn in pieces split at punctuation ("11", ":", "17", ...), each laid out
// once and kept, so a new time or a caption seen before costs no shaping.
// Text beyond printable ASCII, or cut where the font kerns, is drawn directly.
class PanelLabel final : public QLabel {
    Q_OBJECT
public:
    explicit PanelLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    struct Piece {
        QStaticText text;
        qreal advance = 0;
    };
    void keepPiece(const QString& text); // laid out once, kept
    bool kernsAcross(QChar a, QChar b);
    // Draws a text of printable ASCII piece by piece; false for other text.
    bool drawInPieces(QPainter& p, const QString& text, const QRect& inside, Qt::Alignment align);

    static constexpr qsizetype kMostPieces = 256;
    QHash<QString, Piece> m_pieces;
    QHash<quint32, bool> m_kerns; // whether the font kerns a pair of characters
};
