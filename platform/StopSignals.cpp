/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal `received` through a self-pipe. onSignal
 * writes the signal number as one byte into the pipe's write end. A QSocketNotifier on the read
 * end, enabled by start(), lets readPipe emit one `received` per byte from the event loop. The
 * pipe and the saved dispositions live at file scope, so one instance at a time.
 */
#include "platform/StopSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

int s_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction s_before[std::size(kSignals)];
// True only where sigaction installed onSignal, so the destructor restores just those signals and
// leaves ignored ones alone.
bool s_caught[std::size(kSignals)] = {};
std::atomic<unsigned> s_count{0};
static_assert(std::atomic<unsigned>::is_always_lock_free); // safe in a handler

void onSignal(int signo) {
    const int saved = errno;
    // Counted before the write, so caught() still rises when the pipe is full and the byte is
    // dropped.
    s_count.fetch_add(1, std::memory_order_relaxed);
    const unsigned char b = static_cast<unsigned char>(signo);
    // Nothing but an async-signal-safe write; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &b, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    Q_ASSERT(s_pipe[0] < 0);
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Telemond: no pipe for the stop signals (%s); they end the program at once.",
                 std::strerror(errno));
        s_pipe[0] = s_pipe[1] = -1;
        return;
    }
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction before {};
        ::sigaction(kSignals[i], nullptr, &before);
        if (before.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        // SA_RESTART resumes system calls the signal interrupts elsewhere, instead of making them
        // fail with EINTR.
        sa.sa_flags = SA_RESTART;
        s_caught[i] = ::sigaction(kSignals[i], &sa, &s_before[i]) == 0;
    }
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readPipe);
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (s_caught[i]) {
            ::sigaction(kSignals[i], &s_before[i], nullptr);
            s_caught[i] = false;
        }
    delete m_notifier;
    for (int& fd : s_pipe)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

unsigned StopSignals::caught() {
    return s_count.load(std::memory_order_relaxed);
}

void StopSignals::start() {
    if (m_notifier) m_notifier->setEnabled(true);
}

void StopSignals::readPipe() {
    unsigned char buf[16];
    ssize_t n;
    // The read end is non-blocking, so the loop stops once the pipe is drained. Signals queued
    // between wake-ups come out as one emit each.
    while ((n = ::read(s_pipe[0], buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            emit received(buf[i]);
}
