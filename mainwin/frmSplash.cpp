/*
 * A frameless splash window is built at a fixed size converted from design twips, centred on the
 * primary screen, and filled with the program version and operating-system text. An 8000 ms timer
 * is started at load. The timer or a key that yields a character calls close(). closeEvent then
 * runs Form_Unload, which calls the caller's onUnload once. WA_DeleteOnClose deletes the widget
 * after it closes.
 */
#include "mainwin/frmSplash.h"

#include "mainwin/Pictures.h"
#include "platform/OsVersion.h"
#include "platform/Twips.h"
#include "store/AppInfo.h"
#include "store/ProgramSettings.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {
// The position and size are given in twips and converted to pixels. The text is bold 12-pixel
// Arial in a light colour over the splash picture.
QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
              int height) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    f.setBold(true);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(220, 232, 245));
    l->setPalette(pal);
    return l;
}
} // namespace

frmSplash::frmSplash(const OSVersionInfo& os, std::function<void()> onUnload, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_onUnload(std::move(onUnload)) {
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QSize size(TwipsToPixels(kWidthTwips), TwipsToPixels(kHeightTwips));
    setFixedSize(size);
    // The background label covers the whole client area, so the two text labels created after it
    // sit on top of the picture.
    auto* background = new QLabel(this);
    background->setObjectName(QStringLiteral("imgSplash"));
    background->setGeometry(QRect(QPoint(0, 0), size));
    background->setPixmap(Pictures::Splash(size));

    m_lblVersion = label(this, "lblVersion", QStringLiteral("Version"), 120, 3480, 2295, 255);
    m_lblWindows = label(this, "lblWindows", QStringLiteral("Windows Version"), 120, 3720, 2295, 255);
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(8000);
    connect(m_timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);

    // Without a primary screen, the window stays where Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    Form_Load(os);
}

void frmSplash::Form_Load(const OSVersionInfo& os) {
    m_lblVersion->setText(VersionText());
    // Only the low 16 bits of the build number are shown; for example, 0x12345678 appears as 22136
    // (0x5678).
    m_lblWindows->setText(QStringLiteral("%1 %2.%3 Build %4")
                              .arg(GetPlatformName(os.dwPlatformId))
                              .arg(os.dwMajorVersion)
                              .arg(os.dwMinorVersion)
                              .arg(os.dwBuildNumber & 0xFFFFu));
    m_timer1->start();
}

void frmSplash::keyPressEvent(QKeyEvent* e) {
    // Keys that yield no character (Shift, arrows, function keys) leave it open.
    if (e->text().isEmpty()) {
        QWidget::keyPressEvent(e);
        return;
    }
    Form_KeyPress();
}

void frmSplash::Form_KeyPress() {
    close();
}

void frmSplash::Timer1_Timer() {
    close();
}

void frmSplash::closeEvent(QCloseEvent* e) {
    Form_Unload();
    e->accept();
}

void frmSplash::Form_Unload() {
    // The flag keeps onUnload to a single call, however often the window receives a close.
    if (m_unloaded) return;
    m_unloaded = true;
    m_timer1->stop();
    if (m_onUnload) m_onUnload();
}
