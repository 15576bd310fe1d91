// libcurl and what it pulls in (OpenSSL, GnuTLS, Kerberos, LDAP, SSH, ...)
// hold several MB of every process that loads them, and only the mail relay
// (SmtpRelay) and the HTTP check (InetTransfer) use it: the program is not
// linked to it; these entry points load it on the first mail or HTTP check.
// A curl function not defined here is a link error, so a new one used
// elsewhere gets its line below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "platform/OnDemandLibrary.h"

#include <atomic>
#include <cstdarg>

namespace {

// One pointer for each curl entry point below, filled by name from the loaded library.
struct Api {
    CURLcode (*global_init)(long);
    void (*global_cleanup)();
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    void (*easy_reset)(CURL*);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    char* (*version)();
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...);
    CURLMcode (*multi_socket_action)(CURLM*, curl_socket_t, int, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
};

// Kept by curl_global_init until the library is loaded, then passed to the real global init.
std::atomic<long> initFlags{CURL_GLOBAL_DEFAULT};
// Stays null until a load succeeds. Functions that only release or act on existing handles read it
// directly, because a handle can only have come from a loaded library.
std::atomic<const Api*> loaded{nullptr};

using OnDemandLibrary::bind;

// Returns the bound table, loading libcurl.so.4 on first use; callers treat null as the library
// being unavailable.
const Api* api() {
    return OnDemandLibrary::load<Api>("libcurl.so.4", loaded, [](void* lib, Api& a) {
        // The chain stops at the first symbol that is missing; the real global init runs last,
        // with the remembered flags, only after every symbol was bound.
        return bind(lib, a.global_init, "curl_global_init") &&
               bind(lib, a.global_cleanup, "curl_global_cleanup") &&
               bind(lib, a.easy_init, "curl_easy_init") && bind(lib, a.easy_cleanup, "curl_easy_cleanup") &&
               bind(lib, a.easy_reset, "curl_easy_reset") && bind(lib, a.easy_perform, "curl_easy_perform") &&
               bind(lib, a.easy_setopt, "curl_easy_setopt") &&
               bind(lib, a.easy_getinfo, "curl_easy_getinfo") &&
               bind(lib, a.easy_strerror, "curl_easy_strerror") &&
               bind(lib, a.slist_append, "curl_slist_append") &&
               bind(lib, a.slist_free_all, "curl_slist_free_all") && bind(lib, a.version, "curl_version") &&
               bind(lib, a.multi_init, "curl_multi_init") &&
               bind(lib, a.multi_cleanup, "curl_multi_cleanup") &&
               bind(lib, a.multi_add_handle, "curl_multi_add_handle") &&
               bind(lib, a.multi_remove_handle, "curl_multi_remove_handle") &&
               bind(lib, a.multi_setopt, "curl_multi_setopt") &&
               bind(lib, a.multi_socket_action, "curl_multi_socket_action") &&
               bind(lib, a.multi_info_read, "curl_multi_info_read") && a.global_init(initFlags) == CURLE_OK;
    });
}

// One argument follows a curl option; its kind is given by the option's
// number range (easy and multi options share the ranges).
template <class Set> auto passOption(long option, va_list ap, Set set) {
    // Curl option numbers are grouped in ranges of the argument type: CURLOPT_URL lies in the
    // object-pointer range and is read as void*, a timeout option below it is read as long.
    if (option < CURLOPTTYPE_OBJECTPOINT) return set(va_arg(ap, long));
    if (option < CURLOPTTYPE_FUNCTIONPOINT) return set(va_arg(ap, void*));
    if (option < CURLOPTTYPE_OFF_T) return set(va_arg(ap, void (*)()));
    if (option < CURLOPTTYPE_BLOB) return set(va_arg(ap, curl_off_t));
    // The blob range and anything above it are passed as a pointer.
    return set(va_arg(ap, void*));
}

} // namespace

extern "C" {

// Remembered; the library starts with these flags when it is first needed.
CURLcode curl_global_init(long flags) {
    // Returns success without loading anything, so programs that call this at start do not pull in
    // the library.
    initFlags = flags;
    return CURLE_OK;
}

// Cleanup goes to the real library only if it was loaded; it never triggers a load.
void curl_global_cleanup(void) {
    if (const Api* a = loaded) a->global_cleanup();
}

CURL* curl_easy_init(void) {
    const Api* a = api();
    return a ? a->easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* c) {
    // Null handles and an unloaded library are both ignored.
    if (const Api* a = loaded; a && c) a->easy_cleanup(c);
}

void curl_easy_reset(CURL* c) {
    if (const Api* a = loaded; a && c) a->easy_reset(c);
}

CURLcode curl_easy_perform(CURL* c) {
    const Api* a = api();
    // CURLE_FAILED_INIT when the library cannot be loaded.
    return a ? a->easy_perform(c) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_setopt(CURL* c, CURLoption option, ...) {
    const Api* a = api();
    if (!a) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    // The generic lambda is instantiated for each argument type, so the real variadic setopt
    // receives the same type the caller passed.
    const CURLcode rc = passOption(option, ap, [&](auto v) { return a->easy_setopt(c, option, v); });
    va_end(ap);
    return rc;
}

CURLcode curl_easy_getinfo(CURL* c, CURLINFO info, ...) {
    const Api* a = api();
    if (!a) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    // Every getinfo query takes a single pointer to the caller's result.
    const CURLcode rc = a->easy_getinfo(c, info, va_arg(ap, void*));
    va_end(ap);
    return rc;
}

const char* curl_easy_strerror(CURLcode code) {
    const Api* a = api();
    // A fixed text keeps the result printable when no library is present.
    return a ? a->easy_strerror(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const Api* a = api();
    return a ? a->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (const Api* a = loaded; a && list) a->slist_free_all(list);
}

char* curl_version(void) {
    const Api* a = api();
    // A static buffer gives the non-const char* that curl_version returns, without allocating.
    static char none[] = "libcurl (not loaded)";
    return a ? a->version() : none;
}

CURLM* curl_multi_init(void) {
    const Api* a = api();
    return a ? a->multi_init() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* m) {
    const Api* a = loaded;
    // CURLM_BAD_HANDLE for a null handle or an unloaded library.
    return a && m ? a->multi_cleanup(m) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* m, CURL* c) {
    const Api* a = api();
    return a ? a->multi_add_handle(m, c) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* m, CURL* c) {
    const Api* a = loaded;
    // Uses loaded only, never loading the library just to detach a handle.
    return a && m ? a->multi_remove_handle(m, c) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_setopt(CURLM* m, CURLMoption option, ...) {
    const Api* a = api();
    if (!a) return CURLM_BAD_HANDLE;
    va_list ap;
    va_start(ap, option);
    const CURLMcode rc = passOption(option, ap, [&](auto v) { return a->multi_setopt(m, option, v); });
    va_end(ap);
    return rc;
}

CURLMcode curl_multi_socket_action(CURLM* m, curl_socket_t s, int ev, int* running) {
    const Api* a = loaded;
    // A multi handle exists only after a load, so loaded is enough here.
    return a ? a->multi_socket_action(m, s, ev, running) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* m, int* queued) {
    const Api* a = loaded;
    *queued = 0;
    // The count is cleared first so that callers see zero messages when nothing is loaded; queued
    // must not be null.
    return a ? a->multi_info_read(m, queued) : nullptr;
}

} // extern "C"
