#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>

struct GlobalVars;

// Small helpers shared by the spool, page, log and update-mail writers.
namespace NotifyFiles {

// Advances the counter shared by all spool and page files and returns the new
// value. Past the largest value it starts again at 1, so a name never carries
// a sign.
qint32 NextQueueSeq(GlobalVars& g);

// A value that must stay on its own line: CR, LF and NUL are removed.
QString OneLine(const QString& s);

// A new spool or page file. It is written under a temporary name in the same
// directory ("telemond-writing-<pid>-<random>.tmp", which neither the queue nor
// a paging gateway lists) and only once whole given the number: the constructor
// takes the next QueueSeq, and write() links the file to that number's name;
// when that name exists already (left by an earlier run, not yet collected by
// the paging gateway, or made by another copy meanwhile) the next number is
// taken, and so on, so no file is ever replaced and no reader ever finds one
// half written.
class NewQueueFile final {
public:
    // Numbers tried before giving up: far more than any queue holds.
    static constexpr int kMaxTries = 100000;

    NewQueueFile(GlobalVars& g, const std::function<QString(qint32)>& pathOf);
    // A file created and never written is removed.
    ~NewQueueFile();
    NewQueueFile(const NewQueueFile&) = delete;
    NewQueueFile& operator=(const NewQueueFile&) = delete;

    bool created() const { return m_file.isOpen(); }
    // The file's name under its number: the one it was given, or before that
    // (and after a failure) the one it would have been given.
    const QString& path() const { return m_path; }
    // Why the file could not be created or written.
    const QString& error() const { return m_error; }
    // The temporary file of a failed write when it could not be removed; empty
    // otherwise. It is never taken for a spool or page file.
    const QString& leftBehind() const { return m_leftBehind; }
    // A spool file's temporary that stays, as the message log says it once.
    void sayLeftBehindSpool(GlobalVars& g) const;

    // Writes data and gives the file its number. When that fails the
    // temporary file is removed and nothing reaches the queue or the gateway.
    // False on any failure, with error() set.
    bool write(const QByteArray& data);

    // For tests: a call once the file is whole under its temporary name and
    // before it gets its number; and stand-ins for link(2) and
    // renameat2(RENAME_NOREPLACE), since no file system without hard links can
    // be had for a test here. Empty members mean the real calls.
    struct TestHooks {
        std::function<void(const QString& temporary)> beforeNumbered;
        std::function<int(const char* from, const char* to)> link;
        std::function<int(const char* from, const char* to)> renameNoReplace;
    };
    static TestHooks& testHooks();

private:
    bool giveNumber();

    GlobalVars& m_g;
    std::function<QString(qint32)> m_pathOf;
    QFile m_file;
    QString m_temporary;
    QString m_path;
    QString m_error;
    QString m_leftBehind;
};

// One line in the message log for an output file that could not be written,
// at most once per file per hour, so a file that keeps failing does not flood
// the log. line is the whole text; path the file it is about.
void ReportWriteFailure(GlobalVars& g, const QString& path, const QString& line);
// "Unable to write <what> <path>: <why>." (without the path when none is set).
QString FailureLine(const QString& what, const QString& path, const QString& why);

} // namespace NotifyFiles
