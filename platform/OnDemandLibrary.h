#pragma once

#include <atomic>
#include <dlfcn.h>
#include <mutex>

// Shared by the loaders of libraries that are opened on first use rather than
// linked (CurlOnDemand.cpp, SmbOnDemand.cpp).
namespace OnDemandLibrary {

// Points `slot` at the library's function `name`; false when it has none.
template <class F> bool bind(void* lib, F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(lib, name));
    return slot != nullptr;
}

// The library's functions, opened and bound at the first call (later calls
// return the same); null when the library or one of its functions is missing,
// or `bindAll` (which binds them all and may start the library) says no.
// `loaded` is set once all is well, for callers that must not load it.
template <class Api, class BindAll>
const Api* load(const char* soname, std::atomic<const Api*>& loaded, BindAll bindAll) {
    static std::once_flag once;
    static Api api{};
    std::call_once(once, [&] {
        void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (lib && bindAll(lib, api)) loaded = &api;
    });
    return loaded;
}

} // namespace OnDemandLibrary
