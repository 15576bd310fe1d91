/*
 * Builds the About dialog in fixed pixel geometry and scrolls a tall picture inside Picture1. The
 * constructor lays out the frame, version label and OK button and loads a strip as wide as the
 * frame's inside into m_pc1. It then wires the 200 ms timer and calls Form_Load, which sets the
 * texts, resets the scroll and starts the timer. Each tick shows the frame-sized cut at the
 * current offset and moves it down. The dialog deletes itself when closed.
 */
#include "mainwin/frmAbout.h"

#include "mainwin/Pictures.h"
#include "store/AppInfo.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr int kFrameWidth = 240; // inner size of Picture1, in picture units
constexpr int kFrameHeight = 180;
} // namespace

frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    m_picture1 = new QLabel(this);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_picture1->setLineWidth(2);
    m_picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The frame's thickness is added on both sides so the contents rectangle is exactly
    // kFrameWidth by kFrameHeight.
    const int frame = m_picture1->frameWidth();
    m_picture1->setGeometry(16, 16, kFrameWidth + 2 * frame, kFrameHeight + 2 * frame);

    m_lblVersion = new QLabel(QStringLiteral("Version"), this);
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    m_lblVersion->setFont(f);
    const int belowFrame = 16 + kFrameHeight + 2 * frame;
    m_lblVersion->setGeometry(16, belowFrame + 14, 150, 24);

    m_cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setDefault(true);
    const int right = 16 + kFrameWidth + 2 * frame;
    m_cmdOK->setGeometry(right - 88, belowFrame + 12, 88, 28);
    // A 16-pixel margin right of the frame, and 56 pixels below it for the label and button row.
    setFixedSize(right + 16, belowFrame + 56);

    m_pc1.setPicture(Pictures::AboutStrip(kFrameWidth));
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(200);
    connect(m_timer1, &QTimer::timeout, this, &frmAbout::Timer1_Timer);
    connect(m_cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    Form_Load();
}

void frmAbout::Form_Load() {
    setWindowTitle(QStringLiteral("About ") + ProgramTitle());
    m_lblVersion->setText(VersionText());
    m_scrollX = 0;
    m_scrollY = 0;
    m_timer1->start();
}

void frmAbout::Timer1_Timer() {
    const QRect inner = m_picture1->contentsRect();
    m_pc1.ClipX = m_scrollX;
    m_pc1.ClipY = m_scrollY;
    m_pc1.ClipWidth = qint16(inner.width());
    m_pc1.ClipHeight = qint16(inner.height());
    m_picture1->setPixmap(m_pc1.Clip());
    // The offset wraps to 0 once the next cut would pass the strip's bottom: with a strip 500 high
    // and an inside 180 high, the cut at 320 is shown, then 322+180 > 500 resets it.
    m_scrollY = qint16(m_scrollY + 2);
    if (m_scrollY + inner.height() > m_pc1.Height()) m_scrollY = 0;
}

void frmAbout::cmdOK_Click() {
    close();
}
