#pragma once

#include <QtGlobal>

// The operating-system version record, in the shape the start routine keeps.
struct OSVersionInfo {
    quint32 dwOSVersionInfoSize = 0;
    quint32 dwMajorVersion = 0;
    quint32 dwMinorVersion = 0;
    quint32 dwBuildNumber = 0;
    quint32 dwPlatformId = 0;
    char szCSDVersion[128] = {};
};

// Platform identifiers. Linux has no identifier of the older family, so it gets
// one of its own, away from the small numbers that name the Windows families.
inline constexpr quint32 VER_PLATFORM_WIN32s = 0;
inline constexpr quint32 VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr quint32 VER_PLATFORM_WIN32_NT = 2;
inline constexpr quint32 VER_PLATFORM_LINUX = 0x4C4E; // "LN"

// Fills the record for this machine: platform Linux, the kernel's major and
// minor version, and its patch level as the build number. On failure every
// field but the size is left at zero and false is returned.
bool GetVersionEx(OSVersionInfo& info);

// Parses a kernel release text such as "6.1.0-18-amd64" into the record.
void ParseKernelRelease(const char* release, OSVersionInfo& info);
