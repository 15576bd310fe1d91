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

// A new spool or page file. The constructor takes the next QueueSeq and creates
// the file of that number; when a file of that number exists already it takes
// the next number, and so on, so a file left by an earlier run (or not yet
// collected by the paging gateway) is never replaced. The create is exclusive,
// so a file made by someone else at the same moment is not replaced either.
// The file is locked (flock) until it is written and closed.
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
    const QString& path() const { return m_path; }
    // Why the file could not be created or written.
    const QString& error() const { return m_error; }
    // A failed write whose partial file could not be removed.
    bool leftBehind() const { return m_leftBehind; }

    // Writes data and closes the file. When that fails the partial file is
    // removed: it is this writer's own, and a cut-short file must not reach the
    // queue or the gateway. False on any failure, with error() set.
    bool write(const QByteArray& data);

private:
    QFile m_file;
    QString m_path;
    QString m_error;
    bool m_leftBehind = false;
};

// One line in the message log for an output file that could not be written,
// at most once per file per hour, so a file that keeps failing does not flood
// the log. line is the whole text; path the file it is about.
void ReportWriteFailure(GlobalVars& g, const QString& path, const QString& line);
// "Unable to write <what> <path>: <why>." (without the path when none is set).
QString FailureLine(const QString& what, const QString& path, const QString& why);

} // namespace NotifyFiles
