// libsmbclient brings most of Samba with it (some 60 libraries, several MB of
// every process that loads them) and only FILE checks of UNC paths use it: the
// program is not linked to it; these entry points load it on first use. A
// libsmbclient function not defined here is a link error, so a new one used
// elsewhere gets its line below.
#include <libsmbclient.h>

#include "platform/OnDemandLibrary.h"

#include <atomic>
#include <cerrno>

namespace {

struct Api {
    SMBCCTX* (*new_context)();
    int (*free_context)(SMBCCTX*, int);
    SMBCCTX* (*init_context)(SMBCCTX*);
    void (*setDebug)(SMBCCTX*, int);
    void (*setTimeout)(SMBCCTX*, int);
    void (*setOptionUseKerberos)(SMBCCTX*, smbc_bool);
    void (*setOptionFallbackAfterKerberos)(SMBCCTX*, smbc_bool);
    void (*setFunctionAuthDataWithContext)(SMBCCTX*, smbc_get_auth_data_with_context_fn);
    smbc_open_fn (*getFunctionOpen)(SMBCCTX*);
    smbc_close_fn (*getFunctionClose)(SMBCCTX*);
};

std::atomic<const Api*> loaded{nullptr};

using OnDemandLibrary::bind;

const Api* api() {
    return OnDemandLibrary::load<Api>("libsmbclient.so.0", loaded, [](void* lib, Api& a) {
        return bind(lib, a.new_context, "smbc_new_context") &&
               bind(lib, a.free_context, "smbc_free_context") &&
               bind(lib, a.init_context, "smbc_init_context") && bind(lib, a.setDebug, "smbc_setDebug") &&
               bind(lib, a.setTimeout, "smbc_setTimeout") &&
               bind(lib, a.setOptionUseKerberos, "smbc_setOptionUseKerberos") &&
               bind(lib, a.setOptionFallbackAfterKerberos, "smbc_setOptionFallbackAfterKerberos") &&
               bind(lib, a.setFunctionAuthDataWithContext, "smbc_setFunctionAuthDataWithContext") &&
               bind(lib, a.getFunctionOpen, "smbc_getFunctionOpen") &&
               bind(lib, a.getFunctionClose, "smbc_getFunctionClose");
    });
}

} // namespace

extern "C" {

// Fails as the library does when it cannot make a context (errno set); every
// other entry point is reached only with a context, so with the library loaded.
SMBCCTX* smbc_new_context(void) {
    const Api* a = api();
    if (!a) {
        errno = ENOSYS;
        return nullptr;
    }
    return a->new_context();
}

int smbc_free_context(SMBCCTX* c, int shutdown) {
    const Api* a = loaded;
    return a ? a->free_context(c, shutdown) : 1;
}

SMBCCTX* smbc_init_context(SMBCCTX* c) {
    const Api* a = loaded;
    return a ? a->init_context(c) : nullptr;
}

void smbc_setDebug(SMBCCTX* c, int debug) {
    if (const Api* a = loaded) a->setDebug(c, debug);
}

void smbc_setTimeout(SMBCCTX* c, int timeout) {
    if (const Api* a = loaded) a->setTimeout(c, timeout);
}

void smbc_setOptionUseKerberos(SMBCCTX* c, smbc_bool b) {
    if (const Api* a = loaded) a->setOptionUseKerberos(c, b);
}

void smbc_setOptionFallbackAfterKerberos(SMBCCTX* c, smbc_bool b) {
    if (const Api* a = loaded) a->setOptionFallbackAfterKerberos(c, b);
}

void smbc_setFunctionAuthDataWithContext(SMBCCTX* c, smbc_get_auth_data_with_context_fn fn) {
    if (const Api* a = loaded) a->setFunctionAuthDataWithContext(c, fn);
}

smbc_open_fn smbc_getFunctionOpen(SMBCCTX* c) {
    const Api* a = loaded;
    return a ? a->getFunctionOpen(c) : nullptr;
}

smbc_close_fn smbc_getFunctionClose(SMBCCTX* c) {
    const Api* a = loaded;
    return a ? a->getFunctionClose(c) : nullptr;
}

} // extern "C"
