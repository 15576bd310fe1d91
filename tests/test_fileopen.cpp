#include "SmbSuite.h"
#include "TestSupport.h"

#include "platform/FileOpen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FileOpen::OpenForReading;

// Collapses a Result into one string so a single EXPECT_EQ can compare it. Success gives the
// marker "(opened)", which never equals an expected error text; failure gives the failure text.
QString failureOf(const QString& path) {
    const FileOpen::Result r = OpenForReading(path);
    return r.opened ? QStringLiteral("(opened)") : r.failure;
}

TEST(FileOpenLocal, OpensOnlyReadableFiles) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("present.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // mkfifo takes a byte path, so the name goes through QFile::encodeName. Mode 0644 lets the
    // owner open the FIFO for reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);

    // An empty failure marks a path that must open; any other text is the exact message expected.
    // Every case is checked on both fields.
    const struct {
        QString path;
        QString failure; // empty: opens
    } cases[] = {
        {file, {}},
        {fifo, {}}, // no writer: must not hang
        {dir.filePath(QStringLiteral("missing.txt")), QStringLiteral("No such file or directory")},
        {dir.filePath(QStringLiteral("no/such/dir/file.txt")), QStringLiteral("No such file or directory")},
        {dir.path(), QStringLiteral("Is a directory")},
        {dir.path() + QLatin1Char('/'), QStringLiteral("Is a directory")},
        {QString(), QStringLiteral("No such file or directory")},
        {file + QLatin1Char('/'), QStringLiteral("Not a directory")},
        {file + QChar(0) + QStringLiteral("x"), QStringLiteral("Invalid argument")},
        // Forward slashes, or one leading backslash, are local paths.
        {QLatin1Char('/') + file, {}},
        {QStringLiteral("//127.0.0.1/share/file.txt"), QStringLiteral("No such file or directory")},
        {QStringLiteral("\\127.0.0.1\\share\\file.txt"), QStringLiteral("No such file or directory")},
    };
    for (const auto& c : cases) {
        const FileOpen::Result r = OpenForReading(c.path);
        // opened and failure must agree: an opened result carries an empty failure, and a failed
        // one carries exactly the expected text.
        EXPECT_EQ(r.opened, c.failure.isEmpty()) << c.path.toStdString();
        EXPECT_EQ(r.failure, c.failure) << c.path.toStdString();
    }
}

// Takes both kinds of Linux lock on a file held open read-write, a whole-file flock and a POSIX
// record lock. OpenForReading must still succeed.
TEST(FileOpenLocal, ALockedFileStillOpens) {
    // Linux locks are advisory: another program's lock does not stop a reader.
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("locked.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(f.handle(), LOCK_EX | LOCK_NB), 0);
    // The value-initialised l_start and l_len of 0 with SEEK_SET make the write lock run from
    // offset 0 to the end of the file.
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    // F_SETLK fails at once instead of waiting, so a conflicting lock would fail the ASSERT rather
    // than block the test.
    ASSERT_EQ(::fcntl(f.handle(), F_SETLK, &range), 0);
    EXPECT_TRUE(OpenForReading(f.fileName()).opened);
}

TEST(FileOpenLocal, FileWithoutReadPermission) {
    QTemporaryDir dir;
    // The directory keeps owner rwx plus read and search for others. Once the effective user
    // switches away from root below, the file is still reachable, and only the file's own mode
    // causes the refusal.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
    const QString file = dir.filePath(QStringLiteral("secret.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Leaves only owner write, so not even the owner can read the file.
    ASSERT_TRUE(f.setPermissions(QFile::WriteOwner));
    // Root reads any file: ask as the unprivileged "nobody" instead.
    const bool root = ::geteuid() == 0;
    if (root) {
        // Only the effective uid changes, which is what lets seteuid(0) below switch back.
        ASSERT_EQ(::seteuid(65534), 0);
    }
    // The result is captured into a local so root is restored before any expectation runs.
    const QString failure = failureOf(file);
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_EQ(failure, QStringLiteral("Permission denied"));
}

// Each case gives the expected URL, or for a refused path the exact reason SmbUrl writes to its
// out-parameter. The table covers mixed separators and percent-encoding of reserved characters,
// spaces, '%' and UTF-8 bytes in the share and path. It also covers dropping empty and "."
// segments and a trailing separator. It checks refusal of "..", user info, ports, bracketed or
// non-ASCII hosts and control characters.
TEST(FileOpenUnc, PathsBecomeSmbUrls) {
    const struct {
        const char* path;
        const char* url; // empty: refused
        const char* why;
    } cases[] = {
        {R"(\\server\share\dir\file.txt)", "smb://server/share/dir/file.txt", ""},
        {R"(\\server\share/dir/file.txt)", "smb://server/share/dir/file.txt", ""},
        {R"(\\server/share/file.txt)", "smb://server/share/file.txt", ""},
        {R"(\\srv-1.example.org\C$\a b\%41\q?x#y@z;w:s)",
         "smb://srv-1.example.org/C%24/a%20b/%2541/q%3Fx%23y%40z%3Bw%3As", ""},
        {R"(\\server\share\dir\\.\file.txt\)", "smb://server/share/dir/file.txt", ""},
        {R"(\\server\share)", "smb://server/share", ""},
        {R"(\\10.1.2.3\share\f)", "smb://10.1.2.3/share/f", ""},
        {"\\\\server\\sh\xc3\xa4re\\f\xc3\xbc", "smb://server/sh%C3%A4re/f%C3%BC", ""},
        // Nothing may move to another server, or out of the share.
        {R"(\\server\share\..\other\f)", "", "\"..\" is not allowed in a UNC path"},
        {R"(\\server\share\dir\..\f)", "", "\"..\" is not allowed in a UNC path"},
        {R"(\\server\..\f)", "", "Invalid share name in UNC path"},
        {R"(\\server\.\f)", "", "Invalid share name in UNC path"},
        {R"(\\server\\f)", "", "No share name in UNC path"},
        {R"(\\server\)", "", "No share name in UNC path"},
        {R"(\\server)", "", "No share name in UNC path"},
        {R"(\\\server\share\f)", "", "Invalid server name in UNC path"},
        {R"(\\)", "", "Invalid server name in UNC path"},
        {R"(\\user@server\share\f)", "", "Invalid server name in UNC path"},
        {R"(\\user:pw@server\share\f)", "", "Invalid server name in UNC path"},
        {R"(\\dom;user@server\share\f)", "", "Invalid server name in UNC path"},
        {R"(\\server:139\share\f)", "", "Invalid server name in UNC path"},
        {R"(\\server%2fother\share\f)", "", "Invalid server name in UNC path"},
        {R"(\\server?x\share\f)", "", "Invalid server name in UNC path"},
        {R"(\\server#x\share\f)", "", "Invalid server name in UNC path"},
        {R"(\\server x\share\f)", "", "Invalid server name in UNC path"},
        {R"(\\[::1]\share\f)", "", "Invalid server name in UNC path"},
        {R"(\\..\share\f)", "", "Invalid server name in UNC path"},
        {R"(\\.\share\f)", "", "Invalid server name in UNC path"},
        {R"(\\?\C:\f)", "", "Invalid server name in UNC path"},
        {"\\\\s\xc3\xa9rver\\share\\f", "", "Invalid server name in UNC path"},
        {"\\\\server\\share\\a\nb", "", "Control character in UNC path"},
        {"//server/share/f", "", "Not a UNC path"},
    };
    for (const auto& c : cases) {
        QString why;
        // why is filled only for refusals; accepted cases expect it to stay empty.
        const QByteArray url = FileOpen::SmbUrl(QString::fromUtf8(c.path), &why);
        EXPECT_EQ(url, QByteArray(c.url)) << c.path;
        EXPECT_EQ(why, QString::fromUtf8(c.why)) << c.path;
        // A refused path that still counts as UNC must fail OpenForReading with the same reason,
        // so the opener never falls back to a local open. The last case, written with forward
        // slashes, is not UNC and is skipped here.
        if (url.isEmpty() && FileOpen::IsUncPath(QString::fromUtf8(c.path))) {
            EXPECT_EQ(failureOf(QString::fromUtf8(c.path)), why) << c.path;
        }
    }
}

// Against a real Samba server on loopback in a namespace of the test's own.
using FileOpenSmb = SmbSuite<::testing::Test>;

// Opens through a real share. File names with spaces and URL-reserved characters must reach the
// server unaltered, and the server's errors must map to errno-style texts. Refusals from SmbUrl
// surface before any connection is made. An address with no listener, or a name that does not
// resolve, yields the system's connection error text.
TEST_F(FileOpenSmb, OpensFilesOnTheShareOnly) {
    server->writeFile(QStringLiteral("file.txt"));
    server->makeDir(QStringLiteral("dir"));
    server->writeFile(QStringLiteral("dir/inner.txt"));
    server->writeFile(QStringLiteral("odd %41 #@;.txt"));
    const struct {
        const char* path;
        const char* failure; // empty: opens
    } cases[] = {
        {R"(\\127.0.0.1\share\file.txt)", ""},
        {R"(\\localhost\share\dir\inner.txt)", ""},
        {R"(\\127.0.0.1\share/dir/inner.txt)", ""},
        {R"(\\127.0.0.1\share\odd %41 #@;.txt)", ""},
        {R"(\\127.0.0.1\SHARE\FILE.TXT)", ""}, // the server compares names without case
        {R"(\\127.0.0.1\share\missing.txt)", "No such file or directory"},
        {R"(\\127.0.0.1\share\nodir\file.txt)", "No such file or directory"},
        {R"(\\127.0.0.1\noshare\file.txt)", "No such file or directory"},
        {R"(\\127.0.0.1\share\dir)", "Is a directory"},
        {R"(\\127.0.0.1\share\dir\)", "Is a directory"},
        {R"(\\127.0.0.1\share)", "Is a directory"},
        {R"(\\127.0.0.1\\share\file.txt)", "No share name in UNC path"},
        {R"(\\127.0.0.1\share\dir\..\file.txt)", "\"..\" is not allowed in a UNC path"},
        {R"(\\x@127.0.0.1\share\file.txt)", "Invalid server name in UNC path"},
        {R"(\\127.0.0.3\share\file.txt)", "Connection refused"},     // nothing listening
        {R"(\\nowhere.invalid\share\file.txt)", "Invalid argument"}, // not resolved
    };
    for (const auto& c : cases) {
        const FileOpen::Result r = OpenForReading(QString::fromUtf8(c.path));
        EXPECT_EQ(r.failure, QString::fromUtf8(c.failure)) << c.path;
        // !*c.failure is true only for the empty string, so opened is expected exactly when no
        // failure text is given.
        EXPECT_EQ(r.opened, !*c.failure) << c.path;
    }
}

// SmbFileHolder opens the file from another client with a share mode that shuts out readers. While
// the holder lives, the open must fail with the locked text; after its scope ends, the same path
// opens again.
TEST_F(FileOpenSmb, AFileHeldWithoutReadSharingFails) {
    // The server enforces the other client's share mode.
    server->writeFile(QStringLiteral("held.txt"));
    const QString path = QStringLiteral(R"(\\127.0.0.1\share\held.txt)");
    {
        SmbFileHolder holder(QStringLiteral("held.txt"));
        // Skips instead of failing when no second client can hold the file.
        if (!holder.held())
            GTEST_SKIP() << "no SMB client could hold the file: " << holder.failure().toStdString();
        EXPECT_EQ(failureOf(path), QStringLiteral("File is locked by another program"));
    }
    EXPECT_TRUE(OpenForReading(path).opened);
}

TEST_F(FileOpenSmb, AServerThatDoesNotAnswerEndsWithinTheBound) {
    // Tries both of the server's unresponsive addresses. Each must end with the timeout text, and
    // the elapsed time may exceed kSmbTimeoutMs by at most one second of slack.
    for (const char* address : {SmbServer::kDroppingAddress, SmbServer::kSilentAddress}) {
        QElapsedTimer t;
        t.start();
        const FileOpen::Result r =
            OpenForReading(QStringLiteral("\\\\%1\\share\\file.txt").arg(QLatin1String(address)));
        const qint64 ms = t.elapsed();
        EXPECT_FALSE(r.opened) << address;
        EXPECT_EQ(r.failure, QStringLiteral("Connection timed out")) << address;
        EXPECT_LE(ms, FileOpen::kSmbTimeoutMs + 1000) << address;
    }
}

TEST_F(FileOpenSmb, ARestartedServerIsReachedAgain) {
    // The connection kept from the last attempt is dead after the restart;
    // writing to it must neither kill the program nor fail the next check.
    server->writeFile(QStringLiteral("file.txt"));
    const QString path = QStringLiteral(R"(\\127.0.0.1\share\file.txt)");
    // This successful open leaves a connection behind, which the restart then kills.
    ASSERT_TRUE(OpenForReading(path).opened);
    ASSERT_TRUE(server->restart());
    const FileOpen::Result first = OpenForReading(path);
    const FileOpen::Result second = OpenForReading(path);
    // Implied by the next expectation; it still prints the first attempt's failure text if both
    // fail.
    EXPECT_TRUE(first.opened || second.opened) << first.failure.toStdString();
    EXPECT_TRUE(second.opened) << second.failure.toStdString();
}

} // namespace
