// The SMB side of FileOpen, through libsmbclient.
#include "platform/FileOpen.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <libsmbclient.h>
#include <memory>
#include <mutex>
#include <pthread.h>

namespace FileOpen {

namespace {

// Leaves the user as the library found it ($USER, or a Kerberos ticket) and
// the password empty: the program keeps no credentials. The library falls back
// to an anonymous (guest) session when that login is refused.
void noStoredCredentials(SMBCCTX*, const char*, const char*, char*, int, char*, int, char*, int) {}

struct ContextDeleter {
    void operator()(SMBCCTX* ctx) const { smbc_free_context(ctx, 1); }
};

std::mutex& contextMutex() {
    static std::mutex m;
    return m;
}

// One context for the program's lifetime: it keeps the connections to the
// servers, so later attempts on the same share are cheap.
SMBCCTX* context(int* error) {
    static std::unique_ptr<SMBCCTX, ContextDeleter> ctx;
    if (ctx) return ctx.get();
    SMBCCTX* c = smbc_new_context();
    if (!c) {
        *error = errno;
        return nullptr;
    }
    smbc_setDebug(c, 0);
    smbc_setTimeout(c, kSmbTimeoutMs);
    smbc_setOptionUseKerberos(c, true);
    smbc_setOptionFallbackAfterKerberos(c, true);
    smbc_setFunctionAuthDataWithContext(c, noStoredCredentials);
    if (!smbc_init_context(c)) {
        *error = errno;
        smbc_free_context(c, 0);
        return nullptr;
    }
    ctx.reset(c);
    return c;
}

// A write to a connection the server has dropped raises SIGPIPE, which would
// end the program; hold it back for the attempt and discard it afterwards.
class SigPipeBlocked final {
public:
    SigPipeBlocked() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~SigPipeBlocked() {
        if (!m_wasPending) {
            const timespec none{0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &none) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigPipeBlocked(const SigPipeBlocked&) = delete;
    SigPipeBlocked& operator=(const SigPipeBlocked&) = delete;

private:
    sigset_t m_pipe, m_old;
    bool m_wasPending = false;
};

QString describe(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

Result OpenSmbUrl(const QByteArray& url) {
    std::lock_guard lock(contextMutex());
    SigPipeBlocked quiet;
    int setupError = 0;
    SMBCCTX* ctx = context(&setupError);
    if (!ctx) return {false, QStringLiteral("SMB client not available: ") + describe(setupError)};
    errno = 0;
    SMBCFILE* file = smbc_getFunctionOpen(ctx)(ctx, url.constData(), O_RDONLY, 0);
    if (!file) {
        const int error = errno ? errno : EIO;
        // libsmbclient's word for a sharing violation.
        if (error == EBUSY) return {false, QStringLiteral("File is locked by another program")};
        return {false, describe(error)};
    }
    smbc_getFunctionClose(ctx)(ctx, file);
    return {true, {}};
}

} // namespace FileOpen
