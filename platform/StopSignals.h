#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP, as a desktop session, a service manager or a
// terminal sends them, turned into a Qt signal. The handler only writes the
// signal's number into a pipe; `received` is emitted from the event loop, so
// the program may close as it does from its menu. A signal that was ignored
// when the program started (nohup) stays ignored. One instance at a time.
class StopSignals final : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on; what arrives is held until start().
    explicit StopSignals(QObject* parent = nullptr);
    // Puts back what the signals did before.
    ~StopSignals() override;
    Q_DISABLE_COPY_MOVE(StopSignals)

    void start();

    // How many stop signals have been caught so far in this process; read it
    // around work that blocks the event loop to learn whether a stop came
    // meanwhile.
    static unsigned caught();

signals:
    void received(int signo);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};
