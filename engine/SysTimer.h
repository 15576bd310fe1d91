#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// The main loop's timer: runs the tick every 900 ms. It is re-armed only when
// a tick has ended, so the next tick follows one interval after the running
// one, however long that ran (a modal agent, a mail send), and no tick can
// fall due inside another.
class SysTimer final : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 900;

    explicit SysTimer(std::function<void()> tick, QObject* parent = nullptr);

    void start();
    void stop();
    // True from start() to stop(), also while a tick runs.
    bool running() const { return m_running; }
    // The interval is counting down (false while a tick runs).
    bool armed() const { return m_timer.isActive(); }

private slots:
    void sysTimer_Timer();

private:
    std::function<void()> m_tick;
    QTimer m_timer;
    bool m_running = false;
};
