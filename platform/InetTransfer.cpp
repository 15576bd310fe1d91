#include "platform/InetTransfer.h"

#include <curl/curl.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <vector>

// One libcurl multi handle per request, driven from this thread's event loop:
// its sockets are watched by notifiers and its timeouts by m_wake, so nothing
// of one request waits on another, and removing the handle closes its socket.
struct InetTransfer::Run {
    struct Watch {
        curl_socket_t fd;
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    InetTransfer* owner = nullptr;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::vector<Watch> watches;
    qint64 headerBytes = 0;
    qint64 bodyBytes = 0;
    bool connecting = false;
    bool headDone = false;
    bool body = false;
    bool bodyCut = false; // the body passed kBodyCap and was not read further
    bool saidConnecting = false;
    bool saidSent = false;
    bool saidHead = false;
    bool saidBody = false;

    ~Run() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        if (headers) curl_slist_free_all(headers);
        for (Watch& w : watches) {
            release(w.read);
            release(w.write);
        }
    }

    // The notifier may be the one whose signal is being delivered.
    static void release(QSocketNotifier*& n) {
        if (!n) return;
        n->setEnabled(false);
        n->deleteLater();
        n = nullptr;
    }

    void watch(QSocketNotifier*& n, curl_socket_t fd, QSocketNotifier::Type type, bool wanted, int event) {
        if (n) {
            n->setEnabled(wanted);
            return;
        }
        if (!wanted) return;
        n = new QSocketNotifier(qintptr(fd), type);
        InetTransfer* o = owner;
        QObject::connect(n, &QSocketNotifier::activated, o, [o, fd, event] { o->drive(int(fd), event); });
    }

    static int onSocket(CURL*, curl_socket_t fd, int what, void* p, void*) {
        auto* r = static_cast<Run*>(p);
        auto it =
            std::find_if(r->watches.begin(), r->watches.end(), [fd](const Watch& w) { return w.fd == fd; });
        if (what == CURL_POLL_REMOVE) {
            if (it != r->watches.end()) {
                release(it->read);
                release(it->write);
                r->watches.erase(it);
            }
            return 0;
        }
        if (it == r->watches.end()) it = r->watches.insert(r->watches.end(), Watch{fd});
        r->watch(it->read, fd, QSocketNotifier::Read, what & CURL_POLL_IN, CURL_CSELECT_IN);
        r->watch(it->write, fd, QSocketNotifier::Write, what & CURL_POLL_OUT, CURL_CSELECT_OUT);
        return 0;
    }

    static int onTimer(CURLM*, long ms, void* p) {
        auto* wake = static_cast<QTimer*>(p);
        if (ms < 0)
            wake->stop();
        else
            wake->start(int(std::min<long>(ms, INT_MAX)));
        return 0;
    }

    static int onSocketMade(void* p, curl_socket_t, curlsocktype purpose) {
        if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Run*>(p)->connecting = true;
        return CURL_SOCKOPT_OK;
    }

    // Every head line, of interim (1xx) responses too, counts against the cap:
    // a peer that never ends its head, or sends "100 Continue" without end,
    // fails the request.
    static size_t onHeader(char* data, size_t size, size_t count, void* p) {
        auto* r = static_cast<Run*>(p);
        const size_t n = size * count;
        r->headerBytes += qint64(n);
        if (r->headerBytes > kHeaderCap) return 0;
        if ((n == 2 && data[0] == '\r') || (n == 1 && data[0] == '\n')) {
            long code = 0;
            curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &code);
            if (code >= 200) r->headDone = true;
        }
        return n;
    }

    // The body is never looked at. The cap counts what arrives, not what the
    // head announces: a large page that is slow to come is left to the limit.
    static size_t onBody(char*, size_t size, size_t count, void* p) {
        auto* r = static_cast<Run*>(p);
        const size_t n = size * count;
        r->body = r->body || n > 0;
        r->bodyBytes += qint64(n);
        if (r->bodyBytes > kBodyCap) {
            r->bodyCut = true;
            return 0;
        }
        return n;
    }
};

InetTransfer::InetTransfer(QObject* parent) : QObject(parent), m_wake(new QTimer(this)) {
    m_wake->setSingleShot(true);
    m_wake->setTimerType(Qt::PreciseTimer);
    connect(m_wake, &QTimer::timeout, this, [this] { drive(int(CURL_SOCKET_TIMEOUT), 0); });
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
    if (m_run || !m_url.isValid()) return false;
    auto r = std::make_unique<Run>();
    r->owner = this;
    r->multi = curl_multi_init();
    r->easy = curl_easy_init();
    if (!r->multi || !r->easy) return false;

    // libcurl gets the URL as parsed here, rebuilt without user information
    // or fragment, so it cannot read another host out of the text than the
    // one checked; the credentials go separately.
    QUrl target = m_url;
    target.setUserInfo(QString());
    target.setFragment(QString());
    const QByteArray url = target.toEncoded(QUrl::FullyEncoded);
    const QByteArray user = m_url.userName(QUrl::FullyDecoded).toUtf8();
    const QByteArray password = m_url.password(QUrl::FullyDecoded).toUtf8();
    r->headers = curl_slist_append(nullptr, "Connection: close");

    CURL* c = r->easy;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, r->headers);
    curl_easy_setopt(c, CURLOPT_USERAGENT,
                     "Telemond/" QT_STRINGIFY(TELEMOND_VERSION_MAJOR) "." QT_STRINGIFY(
                         TELEMOND_VERSION_MINOR) "." QT_STRINGIFY(TELEMOND_VERSION_PATCH));
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Leaving a name lookup that is still running must not wait for it.
    curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
    if (!user.isEmpty()) {
        // Basic alone: sent with the one GET, never asked for again after a 401.
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    if (m_limitMs > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(m_limitMs));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Run::onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, r.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Run::onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, r.get());
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &Run::onSocketMade);
    curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, r.get());

    curl_multi_setopt(r->multi, CURLMOPT_SOCKETFUNCTION, &Run::onSocket);
    curl_multi_setopt(r->multi, CURLMOPT_SOCKETDATA, r.get());
    curl_multi_setopt(r->multi, CURLMOPT_TIMERFUNCTION, &Run::onTimer);
    curl_multi_setopt(r->multi, CURLMOPT_TIMERDATA, m_wake);
    // Adding only asks for a timeout: the request starts from the event loop.
    if (curl_multi_add_handle(r->multi, c) != CURLM_OK) {
        r.reset();
        m_wake->stop();
        return false;
    }
    m_status = 0;
    m_run = std::move(r);
    return true;
}

void InetTransfer::drive(int socket, int events) {
    Run* r = m_run.get();
    if (!r) return;
    int running = 0;
    curl_multi_socket_action(r->multi, curl_socket_t(socket), events, &running);

    qint16 states[5];
    int n = 0;
    if (r->connecting && !r->saidConnecting) {
        r->saidConnecting = true;
        states[n++] = icConnecting;
    }
    if (!r->saidSent) {
        long sent = 0;
        if (curl_easy_getinfo(r->easy, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent > 0) {
            r->saidSent = true;
            states[n++] = icRequestSent;
        }
    }
    if (r->headDone && !r->saidHead) {
        r->saidHead = true;
        states[n++] = icResponseReceived;
    }
    if (r->body && !r->saidBody) {
        r->saidBody = true;
        states[n++] = icReceivingResponse;
    }
    int queued = 0;
    while (const CURLMsg* m = curl_multi_info_read(r->multi, &queued)) {
        if (m->msg != CURLMSG_DONE) continue;
        const CURLcode rc = m->data.result;
        const bool completed = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && r->bodyCut);
        long code = 0;
        if (completed) curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &code);
        m_status = int(code);
        states[n++] = completed ? icResponseCompleted : icError;
        drop();
        break;
    }

    // A receiver may cancel, or delete this control, at any state.
    const QPointer<InetTransfer> self(this);
    const quint64 generation = m_generation;
    for (int i = 0; i < n; ++i) {
        if (!self || m_generation != generation) return;
        emit StateChanged(states[i]);
    }
}

void InetTransfer::Cancel() {
    drop();
}

void InetTransfer::drop() {
    ++m_generation;
    m_run.reset();
    m_wake->stop();
}
