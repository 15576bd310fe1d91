#include "platform/InetTransfer.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace {

// Checks carry nothing from one to the next.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// One manager for every control of the thread: making one starts its worker
// thread, which would cost more than the check itself. Each request still
// opens a connection of its own ("Connection: close").
QNetworkAccessManager* sharedManager() {
    static thread_local QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        nam = new QNetworkAccessManager(QCoreApplication::instance());
        nam->setProxy(QNetworkProxy::NoProxy);
        nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        nam->setCookieJar(new NoCookies(nam));
    }
    return nam;
}

} // namespace

InetTransfer::InetTransfer(QObject* parent) : QObject(parent), m_limit(new QTimer(this)) {
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] {
        if (!m_reply) return;
        drop();
        raise(icError);
    });
}

InetTransfer::~InetTransfer() {
    drop();
}

bool InetTransfer::IsRequestUrl(const QString& text, QUrl* parsed) {
    for (const QChar c : text)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f) return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    if (parsed) *parsed = url;
    return true;
}

bool InetTransfer::setURL(const QString& text) {
    QUrl url;
    if (!IsRequestUrl(text, &url)) return false;
    m_url = url;
    m_text = text;
    return true;
}

bool InetTransfer::Execute() {
    if (m_reply || !m_url.isValid()) return false;
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Connection", "close");
    m_status = 0;
    m_bodySeen = false;
    m_inExecute = true;
    m_reply = sharedManager()->get(request);
    m_inExecute = false;
    QNetworkReply* r = m_reply;
    connect(r, &QNetworkReply::socketStartedConnecting, this, [this] { raise(icConnecting); });
    connect(r, &QNetworkReply::requestSent, this, [this] { raise(icRequestSent); });
    connect(r, &QNetworkReply::metaDataChanged, this, [this] { raise(icResponseReceived); });
    connect(r, &QNetworkReply::readyRead, this, [this, r] {
        r->skip(r->bytesAvailable());
        if (!m_bodySeen) {
            m_bodySeen = true;
            raise(icReceivingResponse);
        }
    });
    connect(r, &QNetworkReply::finished, this, &InetTransfer::finished);
    if (m_limitMs > 0) m_limit->start(m_limitMs);
    return true;
}

void InetTransfer::finished() {
    QNetworkReply* r = m_reply;
    if (!r) return;
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError e = r->error();
    // An HTTP status of any kind is a response; the reply flags 4xx and 5xx
    // as errors of the content or the server, which here they are not.
    const bool response =
        status.isValid() &&
        (e == QNetworkReply::NoError || e == QNetworkReply::ProtocolInvalidOperationError ||
         (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
         (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError));
    m_status = response ? status.toInt() : 0;
    m_limit->stop();
    m_reply = nullptr;
    r->disconnect(this);
    r->deleteLater();
    raise(response ? icResponseCompleted : icError);
}

void InetTransfer::raise(qint16 state) {
    if (!m_inExecute) {
        emit StateChanged(state);
        return;
    }
    QPointer<InetTransfer> self(this);
    QTimer::singleShot(0, this, [self, state] {
        if (self) emit self->StateChanged(state);
    });
}

void InetTransfer::Cancel() {
    drop();
}

void InetTransfer::drop() {
    m_limit->stop();
    if (!m_reply) return;
    QNetworkReply* r = m_reply;
    m_reply = nullptr;
    r->disconnect(this);
    r->abort();
    r->deleteLater();
}
