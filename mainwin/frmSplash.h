#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QTimer;
struct OSVersionInfo;

// The splash window: no caption, the program's picture, the version and the
// operating system. It closes 8000 ms after its load or at the first key press
// that yields a character, and is never shown again.
class frmSplash final : public QWidget {
    Q_OBJECT
public:
    // Loads the window (Form_Load runs); onUnload runs once when it closes.
    frmSplash(const OSVersionInfo& os, std::function<void()> onUnload, QWidget* parent = nullptr);

    // Client area of the design, in twips.
    static constexpr int kWidthTwips = 5985;
    static constexpr int kHeightTwips = 4650;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private slots:
    void Timer1_Timer();

private:
    void Form_Load(const OSVersionInfo& os);
    void Form_KeyPress();
    void Form_Unload();

    QLabel* m_lblVersion;
    QLabel* m_lblWindows;
    QTimer* m_timer1;
    std::function<void()> m_onUnload;
    bool m_unloaded = false;
};
