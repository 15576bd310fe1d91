/*
 * Runs the tick from a single-shot timer that is stopped before each tick and started again after
 * it only while start() is in force, so two ticks never overlap.
 */
#include "engine/SysTimer.h"

SysTimer::SysTimer(std::function<void()> tick, QObject* parent) : QObject(parent), m_tick(std::move(tick)) {
    m_timer.setObjectName(QStringLiteral("sysTimer"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &SysTimer::sysTimer_Timer);
}

void SysTimer::start() {
    m_running = true;
    m_timer.start();
}

void SysTimer::stop() {
    m_running = false;
    m_timer.stop();
}

void SysTimer::sysTimer_Timer() {
    m_timer.stop(); // already so after a time-out; not when called directly
    if (m_tick)
        m_tick();
    // A stop() called from inside the tick clears m_running, so the timer is not armed again.
    if (m_running)
        m_timer.start();
}
