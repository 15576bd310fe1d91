#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

class QTimer;

// The SMTP relay control: sends one message at a time to the relay SmartHost
// ("host", "host:port", "[v6]:port"; port 25 when none is given) from
// MailFrom to MailTo. Send() returns at once.
//
// What callers rely on:
// - Every signal arrives on the thread that owns the control (the dialogue
//   itself runs inside the control, off that thread, so a slow relay never
//   blocks the window).
// - Busy() is true from Send() until the send has ended, successfully or not,
//   and becomes false in bounded time even when the relay accepts the
//   connection and never answers. Three limits: the TCP connection, each
//   reply of the relay (greeting included), and the whole send.
// - In BodyMode 1 the control raises BodyRequest(1) when the relay wants the
//   body; the handler passes every line through SendLine (CR LF appended) and
//   the body is complete when the handler returns. In BodyMode 0 Body is sent.
// - StatusMessage carries progress ("Connecting ...", "Connected ...",
//   "Sending ...") and, on failure, the relay's refusing reply.
// - After the send ErrorCode() is 0 when the relay accepted the message and
//   non-zero otherwise, with ErrorText() describing the failure;
//   ErrUnconfirmed when the failure came after the end of the message was
//   sent and before the relay answered it.
// Header fields Date, From, To and Subject are built from the properties, and
// every message gets a Message-ID of its own (its host part MailFrom's domain,
// else this computer's name); CR
// and LF in a property never reach the header or the envelope. An envelope
// address holding '<', '>', a blank or a control character is refused
// (ErrBadAddress) before anything is sent: it could add envelope parameters.
class kvSMTP final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(kvSMTP)
public:
    // Codes of the control's own checks; other non-zero codes are libcurl's.
    enum : qint16 {
        ErrInvalidHost = 1001,
        ErrNoAddress = 1002,
        ErrBusy = 1003,
        ErrSetup = 1004,
        ErrTimeout = 1005,
        ErrBadAddress = 1006,
        // The whole message went out, its end included, and the relay's reply
        // to it did not come (a limit passed, the connection broke): the relay
        // may have delivered it.
        ErrUnconfirmed = 1007
    };
    // Default limits, in milliseconds. No check runs while a mail is sent, so
    // they are the monitor's blind time per mail when the relay is out of
    // reach or stalls. They suit a smart host on the operator's own network,
    // which connects in milliseconds and delivers a message in well under a
    // second.
    static constexpr int kConnectTimeoutMs = 10000; // the TCP connection alone
    static constexpr int kReplyTimeoutMs = 30000;   // each reply of the relay
    static constexpr int kTotalTimeoutMs = 60000;   // the whole send, however the relay trickles

    explicit kvSMTP(QObject* parent = nullptr);
    ~kvSMTP() override;

    QString MailFrom() const { return m_mailFrom; }
    void setMailFrom(const QString& v) { m_mailFrom = v; }
    QString SmartHost() const { return m_smartHost; }
    void setSmartHost(const QString& v) { m_smartHost = v; }
    QString Body() const { return m_body; }
    void setBody(const QString& v) { m_body = v; }
    qint16 BodyMode() const { return m_bodyMode; }
    void setBodyMode(qint16 v) { m_bodyMode = v; }
    QString MailTo() const { return m_mailTo; }
    void setMailTo(const QString& v) { m_mailTo = v; }
    QString Subject() const { return m_subject; }
    void setSubject(const QString& v) { m_subject = v; }
    QDateTime DateHeader() const { return m_dateHeader; }
    void setDateHeader(const QDateTime& v) { m_dateHeader = v; }

    void Send();
    bool Busy() const { return m_busy; }
    // One body line with its line end; a bare CR or LF inside becomes CR LF.
    // Taken only while BodyRequest is being handled.
    void SendLine(const QString& line);
    qint16 ErrorCode() const { return m_errorCode; }
    QString ErrorText() const { return m_errorText; }

    // Limits for the TCP connection, each reply (whole seconds, rounded up)
    // and the whole send, in milliseconds.
    void setTimeouts(int connectMs, int replyMs, int totalMs);

    // The header block for the current properties (CR LF line ends, ending
    // with the empty line), with a new Message-ID on every call.
    QByteArray headerBlock() const;
    // "<unique@host>", host from the domain of mailFrom, else the local host name.
    static QByteArray newMessageId(const QString& mailFrom);
    // "Sun, 13 Dec 2026 23:17:09 +0000".
    static QByteArray rfc5322Date(const QDateTime& t);
    // SmartHost as an smtp:// URL; empty when it names no usable host or port.
    static QByteArray relayUrl(const QString& smartHost);

signals:
    void BodyRequest(qint16 code);
    void StatusMessage(const QString& text);

private:
    struct Job;

    void fail(qint16 code, const QString& text);
    void onBodyWanted(quint64 jobId);
    void onDone(quint64 jobId, int code, const QString& text, const QString& reply);
    void onStatus(quint64 jobId, const QString& text);
    void stopWorker();

    QString m_mailFrom, m_smartHost, m_body, m_mailTo, m_subject;
    qint16 m_bodyMode = 0;
    QDateTime m_dateHeader;
    int m_connectTimeoutMs = kConnectTimeoutMs;
    int m_replyTimeoutMs = kReplyTimeoutMs;
    int m_totalTimeoutMs = kTotalTimeoutMs;

    bool m_busy = false;
    qint16 m_errorCode = 0;
    QString m_errorText;

    std::shared_ptr<Job> m_job;
    quint64 m_jobId = 0;
    bool m_collecting = false;
    QByteArray m_collected;
    QTimer* m_watchdog;
};
