#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class QTimer;

// The transfer control of the HTTP agent: one GET for a URL, reported through
// StateChanged with the control's state numbers.
//
// What callers rely on:
// - setURL fails at once (false) for a URL that does not parse strictly, that
//   holds anything but printable ASCII, whose scheme is not http or https, or
//   that names no host. The request goes to the host that parse names.
// - Execute starts one GET and returns at once; false when no URL is set, a
//   request is running or libcurl cannot be loaded. No state is raised from
//   inside Execute.
// - Intermediate states are raised as they come, in this order, each at most
//   once: icConnecting, icRequestSent, icResponseReceived (the head of the
//   final response), icReceivingResponse (the first body bytes); then exactly
//   one of icResponseCompleted (a response of any status, a redirect
//   included: it is not followed) or icError (no response: the name, the
//   connection, the certificate, a body shorter than announced, a broken
//   connection, a head past kHeaderCap, or the limit).
// - The body is dropped as it arrives; once more than kBodyCap bytes of it
//   have come, it is not read further and the response counts as completed.
// - One request per check: credentials in the URL go with the first GET as
//   Basic authorization; a 401 is the response, not a reason to ask again.
// - A certificate that does not verify fails the request; it is never ignored.
// - No proxy is used; no connection outlives its request or is shared with
//   another. Each control runs on its own, so one cannot hold up another.
// - The limit (setLimitMs) ends a request that has not completed by then.
// - Cancel, and the destructor, close the connection at once without raising
//   anything.
class InetTransfer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InetTransfer)
public:
    enum : qint16 {
        icNone = 0,
        icConnecting = 3,
        icRequestSent = 6,
        icReceivingResponse = 7,
        icResponseReceived = 8,
        icError = 11,
        icResponseCompleted = 12,
    };
    static constexpr qint64 kBodyCap = 4 << 20;
    static constexpr qint64 kHeaderCap = 256 << 10;

    explicit InetTransfer(QObject* parent = nullptr);
    ~InetTransfer() override;

    bool setURL(const QString& url);
    QString URL() const { return m_text; }
    bool Execute();
    void Cancel();
    bool StillExecuting() const { return m_run != nullptr; }
    // The HTTP status of the last response; 0 when none came.
    int ResponseCode() const { return m_status; }
    void setLimitMs(int ms) { m_limitMs = ms; }

    static bool IsRequestUrl(const QString& url, QUrl* parsed = nullptr);

signals:
    void StateChanged(qint16 state);

private:
    struct Run;
    void drive(int socket, int events);
    void drop();

    std::unique_ptr<Run> m_run;
    QTimer* m_wake; // libcurl's own timeouts
    QUrl m_url;
    QString m_text;
    int m_status = 0;
    int m_limitMs = 60000;
    quint64 m_generation = 0;
};
