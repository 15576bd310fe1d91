#pragma once

#include <dlfcn.h>

// Shared by the loaders of libraries that are opened on first use rather than
// linked (CurlOnDemand.cpp, SmbOnDemand.cpp).
namespace OnDemandLibrary {

// Points `slot` at the library's function `name`; false when it has none.
template <class F> bool bind(void* lib, F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(lib, name));
    return slot != nullptr;
}

} // namespace OnDemandLibrary
