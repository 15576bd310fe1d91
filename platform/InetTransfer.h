#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The transfer control of the HTTP agent: one GET for a URL, reported through
// StateChanged with the control's state numbers.
//
// What callers rely on:
// - setURL fails at once (false) for a URL that does not parse strictly, that
//   holds anything but printable ASCII, whose scheme is not http or https, or
//   that names no host.
// - Execute starts one GET and returns at once; false when no URL is set or a
//   request is running. No state is raised from inside Execute.
// - Intermediate states (icConnecting, icRequestSent, icResponseReceived,
//   icReceivingResponse) are raised as they come; then exactly one of
//   icResponseCompleted (a response of any status, a redirect included: it is
//   not followed) or icError (no response: the name, the connection, the
//   certificate, or the limit).
// - A certificate that does not verify fails the request; it is never ignored.
// - The limit (setLimitMs) ends a request whose response never ends.
// - The body is read and dropped as it arrives.
// - No proxy is used. Cancel, and the destructor, abort a running request
//   without raising anything.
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

    explicit InetTransfer(QObject* parent = nullptr);
    ~InetTransfer() override;

    bool setURL(const QString& url);
    QString URL() const { return m_text; }
    bool Execute();
    void Cancel();
    bool StillExecuting() const { return m_reply != nullptr; }
    // The HTTP status of the last response; 0 when none came.
    int ResponseCode() const { return m_status; }
    void setLimitMs(int ms) { m_limitMs = ms; }

    static bool IsRequestUrl(const QString& url, QUrl* parsed = nullptr);

signals:
    void StateChanged(qint16 state);

private:
    void finished();
    void raise(qint16 state);
    void drop();

    QNetworkReply* m_reply = nullptr;
    QTimer* m_limit;
    QUrl m_url;
    QString m_text;
    int m_status = 0;
    int m_limitMs = 60000;
    bool m_inExecute = false;
    bool m_bodySeen = false;
};
