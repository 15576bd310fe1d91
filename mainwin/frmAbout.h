#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;
class QTimer;

// A stored picture from which rectangles are cut (picture units are its pixels).
class PictureClip {
public:
    void setPicture(const QPixmap& picture) { m_picture = picture; }
    int Height() const { return m_picture.height(); }
    int Width() const { return m_picture.width(); }
    qint16 ClipX = 0, ClipY = 0, ClipWidth = 0, ClipHeight = 0;
    QPixmap Clip() const { return m_picture.copy(ClipX, ClipY, ClipWidth, ClipHeight); }

private:
    QPixmap m_picture;
};

// The About box: title in the caption, the version, and a tall picture that
// scrolls upward inside Picture1, 2 units every 200 ms.
class frmAbout final : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner);

    PictureClip& PC1() { return m_pc1; }
    qint16 ScrollY() const { return m_scrollY; }

private slots:
    void Timer1_Timer();
    void cmdOK_Click();

private:
    void Form_Load();

    QLabel* m_picture1;
    QLabel* m_lblVersion;
    QPushButton* m_cmdOK;
    QTimer* m_timer1;
    PictureClip m_pc1;
    qint16 m_scrollX = 0;
    qint16 m_scrollY = 0;
};
