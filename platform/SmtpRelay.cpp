/*
 * Sends one plain-text mail through an SMTP relay with libcurl on a worker thread. Send() checks
 * the relay and the addresses on the owner's thread, builds the header block (and the body, unless
 * it is streamed), and starts a Job. The job's thread reports status, body requests and completion
 * back through queued calls tagged with the job id, and the owner drops any whose id is no longer
 * current. A single-shot watchdog sets the job's abort flag past the total bound. onDone() joins
 * the thread and records the error code and text.
 */
#include "platform/SmtpRelay.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// CR, LF and NUL never go into a header line or the envelope.
QString oneLine(const QString& s) {
    QString r;
    r.reserve(s.size());
    for (QChar c : s)
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QChar(0)) r.append(c);
    return r;
}

// Every line end (CR LF, lone CR, lone LF) becomes CR LF, as SMTP requires.
QByteArray crlfLines(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size() + 16);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\r') {
            // A CR LF pair is consumed as one line end, so it is not doubled: "a\rb\n\r\nc"
            // becomes "a\r\nb\r\n\r\nc".
            if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
            out.append("\r\n");
        } else if (c == '\n') {
            out.append("\r\n");
        } else {
            out.append(c);
        }
    }
    return out;
}

// What an envelope address must not hold: it is written between < and > on
// the MAIL FROM and RCPT TO lines, and anything after a '>' or a blank would
// be read as parameters of the command.
bool badEnvelopeAddress(const QString& s) {
    // The ASCII test catches blank, DEL and C0 controls; the category tests also catch other
    // control characters and non-ASCII spaces such as U+00A0.
    for (QChar c : s)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c == QLatin1Char('<') || c == QLatin1Char('>') ||
            c.category() == QChar::Other_Control || c.category() == QChar::Separator_Space)
            return true;
    return false;
}

// Only printable ASCII passes; a tab or any non-ASCII character sends the subject down the
// encoded-word path.
bool isPlainAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

// "Subject: text", folded before blanks to keep lines short; non-ASCII text as
// UTF-8 encoded words.
QByteArray subjectField(const QString& subject) {
    QByteArray out("Subject:");
    if (subject.isEmpty()) return out + "\r\n";
    if (isPlainAscii(subject)) {
        const QByteArray text = subject.toLatin1();
        // lineLen counts "Subject:" (8) plus the blank after it, so the first word starts at
        // column 9.
        qsizetype lineLen = out.size();
        qsizetype i = 0;
        out.append(' ');
        ++lineLen;
        while (i < text.size()) {
            // Searching from i + 1 skips the blank that opens the current word, so each word after
            // the first carries its own leading blank.
            qsizetype next = text.indexOf(' ', i + 1);
            if (next < 0) next = text.size();
            const QByteArray word = text.mid(i, next - i); // starts with its blank, except the first
            // A fold goes in only before a word that would take the line past 78, and never before
            // the first word. The folded line then starts with that word's blank, which marks it
            // as a continuation. With lineLen 75 and the word " abcde" (6), 81 > 78, so the break
            // comes first and the new line counts 6. A single word longer than 78 stays unbroken.
            if (lineLen + word.size() > 78 && i > 0) {
                out.append("\r\n");
                lineLen = 0;
            }
            out.append(word);
            lineLen += word.size();
            i = next;
        }
        return out + "\r\n";
    }
    // Encoded words of at most 45 bytes of UTF-8 each, split on character boundaries.
    QString chunk;
    QByteArray chunkBytes;
    bool first = true;
    auto emitChunk = [&] {
        out.append(first ? " " : "\r\n ");
        out.append("=?UTF-8?B?" + chunkBytes.toBase64() + "?=");
        first = false;
        chunk.clear();
        chunkBytes.clear();
    };
    for (qsizetype i = 0; i < subject.size(); ++i) {
        QString ch(subject[i]);
        // A surrogate pair is taken whole, so a four-byte UTF-8 character is never split across
        // two encoded words.
        if (subject[i].isHighSurrogate() && i + 1 < subject.size()) ch.append(subject[++i]);
        const QByteArray b = ch.toUtf8();
        // The character that would pass 45 bytes closes the current word first: fifteen three-byte
        // characters fill one word exactly, and the sixteenth starts the next.
        if (chunkBytes.size() + b.size() > 45) emitChunk();
        chunk.append(ch);
        chunkBytes.append(b);
    }
    if (!chunkBytes.isEmpty()) emitChunk();
    return out + "\r\n";
}

// A host name fit for the right side of a Message-ID: letters, digits, '-' and
// '.' between labels; a name in another script in its ACE form. Empty when unfit.
QByteArray idHost(const QString& name) {
    // The name is trimmed and lower-cased, and a name in another script is turned into its ACE
    // form first. The name is then refused when it is empty, starts or ends with a dot, has an
    // empty label, or holds anything but letters, digits, '-' and '.'. A bracketed address fails
    // on its brackets, for example.
    const QByteArray ace = QUrl::toAce(name.trimmed().toLower());
    if (ace.isEmpty() || ace.startsWith('.') || ace.endsWith('.') || ace.contains("..")) return {};
    for (char c : ace)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return {};
    return ace;
}

} // namespace

// One send: what the worker needs, and the body hand-over between threads.
struct kvSMTP::Job {
    // Compared with the owner's m_jobId on every post, so replies from a replaced job are dropped.
    quint64 id = 0;
    kvSMTP* owner = nullptr; // outlives the worker: the control joins it before it dies
    // message starts as the header block; the body is either already appended or added once the
    // owner hands it over.
    QByteArray url, from, to, message;
    QString label;
    bool streamBody = false;
    int connectMs = 0, replyMs = 0, totalMs = 0;

    // mx guards bodyReady and body, which the owner fills in onBodyWanted while the worker waits
    // on cv. abort is set from the owner's thread (watchdog or stopWorker) and polled by every
    // callback.
    std::mutex mx;
    std::condition_variable cv;
    bool bodyReady = false;
    QByteArray body;
    std::atomic<bool> abort{false};

    // Worker only.
    qsizetype pos = 0;
    bool bodyAsked = false;
    bool connected = false;
    // The body has been handed over whole (libcurl sends the end of the
    // message next), and whether the relay has said anything since.
    bool dataEnded = false, answeredEnd = false;
    // Filled in by openSocket, so that run() can tell a connect timeout or refusal apart from a
    // failure later in the dialogue.
    bool tcpConnected = false, tcpTimedOut = false;
    int tcpError = 0;
    // The last 4xx or 5xx reply line seen.
    QByteArray lastRefusal;
    // The end of the whole send, set in Send(). It bounds the wait for a streamed body and the TCP
    // connect.
    std::chrono::steady_clock::time_point deadline;
    char errbuf[CURL_ERROR_SIZE] = {};
    std::thread thread;

    // The functor runs later on the owner's thread; the callers capture the owner pointer and the
    // id by value, never the job.
    template <typename F> void post(F&& f) {
        QMetaObject::invokeMethod(owner, std::forward<F>(f), Qt::QueuedConnection);
    }
    void postStatus(const QString& text) {
        post([o = owner, id = id, text] { o->onStatus(id, text); });
    }

    static size_t read(char* buffer, size_t size, size_t nitems, void* p) {
        auto& job = *static_cast<Job*>(p);
        // On the first call in streaming mode, asks the owner for the body and waits on cv until
        // the body is ready, abort is set, or the deadline passes. A timeout, or a wake-up by
        // abort without a body, aborts the transfer.
        if (job.streamBody && !job.bodyAsked) {
            job.bodyAsked = true;
            job.post([o = job.owner, id = job.id] { o->onBodyWanted(id); });
            std::unique_lock lock(job.mx);
            if (!job.cv.wait_until(lock, job.deadline, [&] { return job.bodyReady || job.abort.load(); }) ||
                !job.bodyReady)
                return CURL_READFUNC_ABORT;
            job.message.append(job.body);
            job.body.clear();
        }
        // Checked on every call, so a watchdog abort stops the upload partway through the message.
        if (job.abort) return CURL_READFUNC_ABORT;
        const size_t room = size * nitems;
        const size_t left = size_t(job.message.size() - job.pos);
        // Hands over at most what libcurl has room for; returning 0 ends the upload.
        const size_t n = std::min(room, left);
        memcpy(buffer, job.message.constData() + job.pos, n);
        job.pos += qsizetype(n);
        // libcurl asks again only once all it was given has been written out.
        if (n == 0) job.dataEnded = true;
        return n;
    }

    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* p) {
        auto& job = *static_cast<Job*>(p);
        // For SMTP, CURLINFO_HEADER_IN carries the relay's reply lines; all other debug traffic is
        // ignored.
        if (type != CURLINFO_HEADER_IN) return 0;
        const QByteArray reply = QByteArray(data, qsizetype(size)).trimmed();
        // Any reply after the whole message was handed over counts as the relay answering the end
        // of the data.
        if (job.dataEnded) job.answeredEnd = true;
        if (reply.startsWith('4') || reply.startsWith('5'))
            job.lastRefusal = reply; // a later QUIT reply must not hide it
        // The first reply, the greeting, is what reports the connection.
        if (!job.connected) {
            job.connected = true;
            job.postStatus(QStringLiteral("Connected to ") + job.label);
        }
        return 0;
    }

    // The TCP connection is made here, under the connect limit alone; libcurl's
    // own connect limit would also cover the greeting and EHLO, which have the
    // reply limit instead.
    static curl_socket_t openSocket(void* p, curlsocktype, curl_sockaddr* a) {
        auto& job = *static_cast<Job*>(p);
        // The socket is non-blocking so that connect returns at once and the wait below can be
        // bounded and aborted.
        const int fd = ::socket(a->family, a->socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->protocol);
        if (fd < 0) {
            job.tcpError = errno;
            return CURL_SOCKET_BAD;
        }
        if (::connect(fd, &a->addr, a->addrlen) == 0) {
            job.tcpConnected = true;
            return fd;
        }
        if (errno != EINPROGRESS) {
            job.tcpError = errno;
            ::close(fd);
            return CURL_SOCKET_BAD;
        }
        using clock = std::chrono::steady_clock;
        // The connect may take connectMs, but no longer than what is left of the whole send: with
        // connectMs 5000 and 2000 ms left, the limit is 2000 ms.
        const auto limit = std::min(job.deadline, clock::now() + std::chrono::milliseconds(job.connectMs));
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(limit - clock::now()).count();
            if (left <= 0 || job.abort) {
                job.tcpTimedOut = true;
                ::close(fd);
                return CURL_SOCKET_BAD;
            }
            pollfd pfd{fd, POLLOUT, 0};
            // The poll waits at most 100 ms at a time, so an abort is noticed within about 100 ms.
            // An EINTR falls through to continue and the poll is simply retried.
            const int ready = ::poll(&pfd, 1, int(std::min<qint64>(left, 100)));
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) continue;
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err == 0) {
                job.tcpConnected = true;
                return fd;
            }
            job.tcpError = err;
            break;
        }
        ::close(fd);
        return CURL_SOCKET_BAD;
    }

    // Tells libcurl that the socket from openSocket is already connected, so it does not connect
    // it again.
    static int socketReady(void*, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }

    // A nonzero return makes curl_easy_perform stop with CURLE_ABORTED_BY_CALLBACK.
    static int progress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Job*>(p)->abort ? 1 : 0;
    }

    void run() {
        // code stays 0 on success; otherwise it is the libcurl code or one of the owner's own
        // error codes.
        int code = 0;
        QString text;
        CURL* c = curl_easy_init();
        // The single recipient of the envelope.
        curl_slist* rcpt = curl_slist_append(nullptr, to.constData());
        if (!c || !rcpt) {
            code = ErrSetup;
            text = QStringLiteral("Unable to start the SMTP client");
        } else {
            curl_easy_setopt(c, CURLOPT_URL, url.constData());
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
            curl_easy_setopt(c, CURLOPT_PROXY, ""); // the relay is always reached directly
            // Keeps libcurl from using signals for its timeouts, which it must not do on a worker
            // thread.
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
            curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
            curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(c, CURLOPT_READFUNCTION, &Job::read);
            curl_easy_setopt(c, CURLOPT_READDATA, this);
            curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &Job::openSocket);
            curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, this);
            curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &Job::socketReady);
            // libcurl's connect phase runs to the end of EHLO: only the whole send bounds it.
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(totalMs));
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(totalMs));
            // Each reply, the greeting and the QUIT reply included.
            curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((replyMs + 999) / 1000));
            curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
            curl_easy_setopt(c, CURLOPT_VERBOSE, 1L); // feeds the debug callback, which reads the replies
            curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &Job::debug);
            curl_easy_setopt(c, CURLOPT_DEBUGDATA, this);
            // Turns progress callbacks on, which is how abort is polled during the transfer.
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Job::progress);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
            const CURLcode rc = curl_easy_perform(c);
            if (rc != CURLE_OK) {
                code = rc;
                text = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(curl_easy_strerror(rc));
                // The checks go in order: an abort is reported as a timeout, then a connect that
                // timed out, then a connect error. A connect error keeps the libcurl code and only
                // gets a clearer text.
                if (abort && rc == CURLE_ABORTED_BY_CALLBACK) {
                    code = ErrTimeout;
                    text = QStringLiteral("The relay did not complete the send in time");
                } else if (tcpTimedOut && !tcpConnected) {
                    code = ErrTimeout;
                    text = QStringLiteral("No connection to %1 within %2 ms").arg(label).arg(connectMs);
                } else if (tcpError != 0 && !tcpConnected) {
                    text = QStringLiteral("Unable to connect to %1: %2")
                               .arg(label, QString::fromLocal8Bit(std::strerror(tcpError)));
                }
                // Not "not sent": the relay may have taken the message.
                if (dataEnded && !answeredEnd) code = ErrUnconfirmed;
            }
        }
        curl_slist_free_all(rcpt);
        if (c) curl_easy_cleanup(c);
        // The relay's refusal goes with a failure only.
        const QString reply = code != 0 ? QString::fromUtf8(lastRefusal) : QString();
        // Only copies go into the posted call, because the job may be released as soon as the
        // owner handles it.
        post([o = owner, id = id, code, text, reply] { o->onDone(id, code, text, reply); });
    }
};

kvSMTP::kvSMTP(QObject* parent) : QObject(parent), m_watchdog(new QTimer(this)) {
    static std::once_flag once;
    // libcurl's global setup runs once per process, before any worker uses curl.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_watchdog->setSingleShot(true);
    // The watchdog only sets abort and wakes a worker waiting for the body. The worker then
    // returns through libcurl and posts onDone, which does the join.
    connect(m_watchdog, &QTimer::timeout, this, [this] {
        if (m_job) {
            m_job->abort = true;
            m_job->cv.notify_all();
        }
    });
}

kvSMTP::~kvSMTP() {
    stopWorker();
}

// Blocks until the worker has returned, so the job's owner pointer stays valid for as long as the
// thread runs. Setting abort first makes the callbacks end the transfer.
void kvSMTP::stopWorker() {
    if (!m_job) return;
    m_job->abort = true;
    m_job->cv.notify_all();
    if (m_job->thread.joinable()) m_job->thread.join();
    m_job.reset();
}

void kvSMTP::setTimeouts(int connectMs, int replyMs, int totalMs) {
    // Each limit is at least 1 ms; zero or a negative value becomes 1.
    m_connectTimeoutMs = std::max(1, connectMs);
    m_replyTimeoutMs = std::max(1, replyMs);
    m_totalTimeoutMs = std::max(1, totalMs);
}

QByteArray kvSMTP::rfc5322Date(const QDateTime& t) {
    // dayOfWeek runs from 1 (Monday) to 7, hence the - 1.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = t.date();
    const QTime tm = t.time();
    // The offset in minutes: +19800 s gives 330 and "+0530", and -18000 s gives -300 and "-0500".
    // The day of the month has no leading zero.
    const int off = t.offsetFromUtc() / 60;
    const int a = std::abs(off);
    return QByteArray(days[d.dayOfWeek() - 1]) + ", " + QByteArray::number(d.day()) + ' ' +
           months[d.month() - 1] + ' ' + QByteArray::number(d.year()) + ' ' +
           tm.toString(QStringLiteral("HH:mm:ss")).toLatin1() + ' ' + (off < 0 ? '-' : '+') +
           QString::asprintf("%02d%02d", a / 60, a % 60).toLatin1();
}

QByteArray kvSMTP::relayUrl(const QString& smartHost) {
    const QString s = smartHost.trimmed();
    if (s.isEmpty()) return {};
    QString host;
    QString port = QStringLiteral("25");
    bool v6 = false;
    if (s.startsWith(QLatin1Char('['))) {
        const qsizetype close = s.indexOf(QLatin1Char(']'));
        if (close < 0) return {};
        host = s.mid(1, close - 1);
        const QString rest = s.mid(close + 1);
        if (!rest.isEmpty()) {
            // Only ":port" may follow the closing bracket.
            if (!rest.startsWith(QLatin1Char(':'))) return {};
            port = rest.mid(1);
        }
        v6 = true;
    } else if (s.count(QLatin1Char(':')) > 1) {
        host = s;
        v6 = true;
    } else {
        const qsizetype colon = s.indexOf(QLatin1Char(':'));
        host = colon < 0 ? s : s.left(colon);
        if (colon >= 0) port = s.mid(colon + 1);
    }
    bool ok = false;
    const int p = port.toInt(&ok);
    // toInt accepts a leading '+', so it is refused here. An empty port, as in "host:", fails
    // toInt.
    if (!ok || p < 1 || p > 65535 || port.startsWith(QLatin1Char('+'))) return {};
    if (host.isEmpty()) return {};
    QByteArray h;
    if (v6) {
        // Only hex digits, colons and dots are allowed; the dots permit an IPv4 tail.
        for (QChar c : host)
            if (!(c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')) ||
                  c == QLatin1Char(':') || c == QLatin1Char('.')))
                return {};
        h = '[' + host.toLatin1() + ']';
    } else {
        // A name in another script becomes its ACE form; what comes out may then hold only
        // letters, digits, '.', '-' and '_'.
        h = QUrl::toAce(host);
        if (h.isEmpty()) return {};
        for (char c : h)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return {};
    }
    return "smtp://" + h + ':' + QByteArray::number(p);
}

QByteArray kvSMTP::newMessageId(const QString& mailFrom) {
    const QString from = oneLine(mailFrom).trimmed();
    const qsizetype at = from.lastIndexOf(QLatin1Char('@'));
    // The right side comes from the sender's domain after the last '@', then the machine's host
    // name, then "localhost", taking the first that idHost accepts.
    QByteArray host = at >= 0 ? idHost(from.mid(at + 1)) : QByteArray();
    if (host.isEmpty()) host = idHost(QSysInfo::machineHostName());
    if (host.isEmpty()) host = "localhost";
    // Time, process, a count within the process and 64 random bits: unique
    // across restarts and across programs sharing the sender's domain.
    static std::atomic<quint64> count{0};
    // The four parts are written in base 36 and joined by dots.
    const QByteArray left = QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 36) + '.' +
                            QByteArray::number(qint64(::getpid()), 36) + '.' +
                            QByteArray::number(++count, 36) + '.' +
                            QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    return '<' + left + ".telemond@" + host + '>';
}

QByteArray kvSMTP::headerBlock() const {
    QByteArray h;
    // The Date field is written only when a valid date was set.
    if (m_dateHeader.isValid()) h += "Date: " + rfc5322Date(m_dateHeader) + "\r\n";
    // Every header value goes through oneLine, so no value can start a header field of its own.
    // The blank line at the end separates the header block from the body.
    h += "Message-ID: " + newMessageId(m_mailFrom) + "\r\n";
    h += "From: " + oneLine(m_mailFrom).trimmed().toUtf8() + "\r\n";
    h += "To: " + oneLine(m_mailTo).trimmed().toUtf8() + "\r\n";
    h += subjectField(oneLine(m_subject));
    h += "MIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: 8bit\r\n"
         "\r\n";
    return h;
}

// Reports through the same queued onDone path as a real send, under the current id, so callers see
// the same order of events on an early failure. No job exists in this case.
void kvSMTP::fail(qint16 code, const QString& text) {
    QMetaObject::invokeMethod(
        this, [this, id = m_jobId, code, text] { onDone(id, code, text, {}); }, Qt::QueuedConnection);
}

void kvSMTP::Send() {
    // m_busy stays set until onDone, so a second Send during a send does nothing.
    if (m_busy) return; // one message at a time; the one in progress goes on
    m_busy = true;
    m_errorCode = 0;
    m_errorText.clear();
    // A new id makes any late post from an earlier job stale.
    ++m_jobId;

    const QByteArray url = relayUrl(m_smartHost);
    if (url.isEmpty()) {
        fail(ErrInvalidHost, QStringLiteral("Invalid smart host \"%1\"").arg(oneLine(m_smartHost)));
        return;
    }
    const QString fromText = m_mailFrom.trimmed();
    const QString toText = m_mailTo.trimmed();
    if (fromText.isEmpty() || toText.isEmpty()) {
        fail(ErrNoAddress, fromText.isEmpty() ? QStringLiteral("No sender address")
                                              : QStringLiteral("No recipient address"));
        return;
    }
    for (const auto& [what, address] : {std::pair{"sender", fromText}, std::pair{"recipient", toText}})
        if (badEnvelopeAddress(address)) {
            fail(ErrBadAddress, QStringLiteral("Invalid %1 address \"%2\": an address may not hold <, >, "
                                               "blanks or control characters")
                                    .arg(QLatin1String(what), oneLine(address)));
            return;
        }
    const QByteArray from = fromText.toUtf8();
    const QByteArray to = toText.toUtf8();

    auto job = std::make_shared<Job>();
    job->id = m_jobId;
    job->owner = this;
    job->url = url;
    job->from = from;
    job->to = to;
    job->label = QString::fromLatin1(url.mid(7));
    // Body mode 1 streams the body through BodyRequest; any other mode sends m_body with the
    // headers.
    job->streamBody = m_bodyMode == 1;
    job->message = headerBlock();
    if (!job->streamBody && !m_body.isEmpty()) {
        QByteArray body = crlfLines(m_body.toUtf8());
        // A body that was given ends on a line end.
        if (!body.endsWith("\r\n")) body += "\r\n";
        job->message += body;
    }
    job->connectMs = m_connectTimeoutMs;
    job->replyMs = m_replyTimeoutMs;
    job->totalMs = m_totalTimeoutMs;
    job->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_totalTimeoutMs);
    // The status is queued, so it arrives after Send returns; onStatus passes it on only while
    // busy.
    job->postStatus(QStringLiteral("Connecting to ") + job->label);
    // m_job is set before the thread starts, so a body request from the worker always finds it.
    m_job = job;
    job->thread = std::thread([job] { job->run(); });
    // The watchdog allows 5000 ms beyond the total bound, so libcurl's own total limit normally
    // ends the send first.
    m_watchdog->start(m_totalTimeoutMs + 5000);
}

void kvSMTP::SendLine(const QString& line) {
    // Text counts only while BodyRequest is being emitted. The caller's own line ends are turned
    // into CR LF, and none is added.
    if (m_collecting) m_collected += crlfLines(line.toUtf8());
}

void kvSMTP::onStatus(quint64 jobId, const QString& text) {
    if (jobId == m_jobId && m_busy) emit StatusMessage(text);
}

void kvSMTP::onBodyWanted(quint64 jobId) {
    // Once onDone has released the job, a late request is ignored.
    if (jobId != m_jobId || !m_job) return;
    emit StatusMessage(QStringLiteral("Sending message"));
    m_collected.clear();
    m_collecting = true;
    // Only SendLine calls made while the signal's slots run, before this emit returns, become part
    // of the body.
    emit BodyRequest(1);
    m_collecting = false;
    {
        std::lock_guard lock(m_job->mx);
        // The body is handed over under the lock and the worker is woken. A worker that has
        // already given up never reads it.
        m_job->body = std::move(m_collected);
        m_job->bodyReady = true;
    }
    m_collected.clear();
    m_job->cv.notify_all();
}

void kvSMTP::onDone(quint64 jobId, int code, const QString& text, const QString& reply) {
    if (jobId != m_jobId) return;
    if (m_job) {
        // The worker posts this as its last step, so the join waits only for its return. After
        // fail() there is no job.
        if (m_job->thread.joinable()) m_job->thread.join();
        m_job.reset();
    }
    m_watchdog->stop();
    // The relay's refusal is shown before the error is recorded.
    if (code != 0 && !reply.isEmpty()) emit StatusMessage(QStringLiteral("Relay replied: ") + reply);
    m_errorCode = code == 0 ? 0 : qint16(code);
    m_errorText = text;
    // Cleared last, so a Send from a slot reacting to the status can start the next message.
    m_busy = false;
}
