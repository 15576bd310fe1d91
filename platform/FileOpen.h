#pragma once

#include <QByteArray>
#include <QString>

// Opening a file for reading, as the FILE check needs it. A path that begins
// with two backslashes is a UNC path (\\server\share\dir\file, backslashes or
// slashes after the server) and is reached over SMB; any other path, forward
// slashes or a single leading backslash included, is a local path.
//
// What callers rely on:
// - Nothing is read and nothing stays open: the file is closed before the call
//   returns, on every path.
// - The call blocks the calling thread until the file system answers; an SMB
//   server that does not answer costs at most kSmbTimeoutMs per request.
// - A directory fails, as does a file that may not be read or that the server
//   holds locked against reading (local files on Linux have no mandatory read
//   locks).
// - No credentials are stored: SMB uses the user's Kerberos ticket where there
//   is one and the user's own libsmbclient configuration (~/.smb/smb.conf),
//   otherwise it connects as guest.
// - A UNC path that cannot be read as server, share and path reaches no server
//   and no local file (see SmbUrl).
namespace FileOpen {

inline constexpr int kSmbTimeoutMs = 5000;

struct Result {
    bool opened = false;
    QString failure; // a short description when not opened
};

Result OpenForReading(const QString& path);

bool IsUncPath(const QString& path);

// The smb:// URL of a UNC path, share and path names percent-encoded; empty,
// with `why` set, when the server name holds anything but ASCII letters,
// digits, '-', '_' and '.', the share name is empty, "." or "..", a name
// holds a control character, or the path has a ".." segment. Empty and "."
// segments after the share are dropped.
QByteArray SmbUrl(const QString& uncPath, QString* why = nullptr);

// The SMB side, for paths SmbUrl accepted. The library context is made at the
// first use and kept for the program's lifetime.
Result OpenSmbUrl(const QByteArray& url);

} // namespace FileOpen
