#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QFile;
class kvSMTP;
struct GlobalVars;

// The mail queue: one spool file per message in the queue directory (the
// process's current directory unless set otherwise), sent one per queue step
// through the relay control and then deleted, whether the relay took it or not.
class MailQueue final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailQueue)
public:
    // Connects the control's BodyRequest and StatusMessage to the handlers below.
    MailQueue(GlobalVars& g, kvSMTP& smtp, QObject* parent = nullptr);
    ~MailQueue() override;

    // Empty: the current directory of the process.
    void setQueueDir(const QString& dir) { m_dir = dir; }
    const QString& queueDir() const { return m_dir; }
    // Path of a spool file name in the queue directory.
    QString spoolPath(const QString& name) const;
    // "121.Q00".
    static QString spoolName(qint32 seq);
    // The whole spool file: header lines, the empty line, the body and its line end.
    static QByteArray spoolFile(const QString& to, const QString& subject, const QString& date,
                                const QString& body);

    // Writers: each writes one spool file, which gets the next QueueSeq whose
    // file does not exist yet only once whole; one that cannot be written whole
    // is removed.
    void SendEMail(const QString& address, const QString& subject, const QString& body);
    void SendSMSMessage(const QString& address, const QString& type);

    // The Queue step: sends at most one spool file, then sets the activity to Scan.
    void ScanSystemQueue();
    // Sends one spool file and deletes it. A file another copy of the program
    // is sending, or has sent and deleted, is left to it without a line. False
    // only when the file could not be deleted afterwards (the queue step
    // reports that).
    bool ProcessQEntry(const QString& name);
    // The value of a header line: what follows the first "=", blanks trimmed;
    // the whole line when it has no "=".
    static QString GetQValue(const QString& line);

    void simpleSMTP1_BodyRequest(qint16 code);
    void simpleSMTP1_StatusMessage(const QString& text);

private:
    // Writes one spool file under the next free number; on failure logs `failure`.
    bool writeSpool(const QByteArray& data, const QString& failure);
    // ProcessQEntry for a file this queue has claimed (or cannot open).
    bool sendClaimed(const QString& name, QFile& file);

    GlobalVars& m_g;
    kvSMTP& m_smtp;
    QString m_dir;
    QFile* m_open = nullptr; // the spool file being sent
    struct DirStamp;
    std::unique_ptr<DirStamp> m_emptyDir; // set while the directory is known to hold no spool file
};
