/*
 * Fills an OSVersionInfo from uname: the record is zeroed except for the caller's size field, the
 * platform is set to Linux, the release text gives up to three numbers, and the kernel's version
 * text goes to szCSDVersion.
 */
#include "platform/OsVersion.h"

#include <cstdlib>
#include <cstring>
#include <sys/utsname.h>

void ParseKernelRelease(const char* release, OSVersionInfo& info) {
    quint32 parts[3] = {0, 0, 0};
    const char* p = release;
    // "6.1.0-18-amd64" gives 6, 1, 0: after the 0 the end is '-', not '.', so p becomes null and
    // the loop stops.
    for (int i = 0; i < 3 && p && *p; ++i) {
        if (*p < '0' || *p > '9') break;
        char* end = nullptr;
        parts[i] = quint32(std::strtoul(p, &end, 10));
        p = (end && *end == '.') ? end + 1 : nullptr;
    }
    info.dwMajorVersion = parts[0];
    info.dwMinorVersion = parts[1];
    info.dwBuildNumber = parts[2];
}

bool GetVersionEx(OSVersionInfo& info) {
    const quint32 size = info.dwOSVersionInfoSize;
    info = OSVersionInfo{};
    info.dwOSVersionInfoSize = size;
    utsname u{};
    if (uname(&u) != 0) return false;
    info.dwPlatformId = VER_PLATFORM_LINUX;
    ParseKernelRelease(u.release, info);
    // Copying one byte less than the field keeps its last byte at the zero the reset left, so the
    // text always ends.
    std::strncpy(info.szCSDVersion, u.version, sizeof info.szCSDVersion - 1);
    return true;
}
