#include "notify/MailQueue.h"

#include "notify/NotifyFiles.h"
#include "platform/RegionalText.h"
#include "platform/SmtpRelay.h"
#include "platform/WrittenDate.h"
#include "store/GlobalVars.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

namespace {

// One stored line without its line end (CR LF or LF).
QString readSpoolLine(QFile& f) {
    QByteArray l = f.readLine();
    if (l.endsWith('\n')) l.chop(1);
    if (l.endsWith('\r')) l.chop(1);
    return QString::fromUtf8(l);
}

bool startsWithUpper(const QString& line, const QString& prefix) {
    return line.left(prefix.size()).toUpper() == prefix;
}

constexpr qsizetype kTextStartChars = 40;

// A mail as the operator knows it: its recipient and subject, as far as the
// file told them; without a subject (an SMS of type "B") the start of its text.
QString mailNamed(const QString& to, const QString& subject, const QString& text = QString()) {
    const QString out = QStringLiteral("mail to \"%1\"").arg(NotifyFiles::OneLine(to));
    if (subject.isEmpty() && !text.isEmpty()) {
        QString start = text.simplified();
        if (start.size() > kTextStartChars) start = start.left(kTextStartChars) + QStringLiteral("...");
        return out + QStringLiteral(" with text beginning \"%1\"").arg(start);
    }
    return out + QStringLiteral(" with subject \"%1\"").arg(NotifyFiles::OneLine(subject));
}

// The first line of the body that holds anything.
QString firstTextLine(QFile& f, qint64 bodyAt) {
    if (!f.seek(bodyAt)) return {};
    for (int i = 0; i < 100 && !f.atEnd(); ++i)
        if (const QString line = readSpoolLine(f); !line.trimmed().isEmpty()) return line;
    return {};
}

// Copies of the program started in one directory share its queue: a spool
// file is sent by the copy that holds its lock (flock belongs to the open
// file, so two queues of one process exclude each other too). The sender
// removes the file before it closes it, so whoever takes the lock next finds
// the path gone or holding another file.
enum class Claim { Held, Unopenable, Elsewhere };

Claim claimSpool(QFile& file) {
    const QByteArray native = QFile::encodeName(file.fileName());
    struct stat st {};
    if (!file.open(QIODevice::ReadOnly))
        // Gone since it was listed: another copy has sent it.
        return ::lstat(native.constData(), &st) != 0 && errno == ENOENT ? Claim::Elsewhere
                                                                        : Claim::Unopenable;
    if (::flock(file.handle(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return Claim::Held; // a file system without locks: as for one copy
        file.close();
        return Claim::Elsewhere;
    }
    struct stat opened {};
    if (::fstat(file.handle(), &opened) == 0 &&
        (::stat(native.constData(), &st) != 0 || st.st_dev != opened.st_dev || st.st_ino != opened.st_ino)) {
        file.close();
        return Claim::Elsewhere;
    }
    return Claim::Held;
}

// A file removed meanwhile is gone from the queue all the same.
bool removeSpool(const QString& path) {
    struct stat st {};
    return QFile::remove(path) || (::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT);
}

} // namespace

MailQueue::MailQueue(GlobalVars& g, kvSMTP& smtp, QObject* parent) : QObject(parent), m_g(g), m_smtp(smtp) {
    connect(&m_smtp, &kvSMTP::BodyRequest, this, &MailQueue::simpleSMTP1_BodyRequest);
    connect(&m_smtp, &kvSMTP::StatusMessage, this, &MailQueue::simpleSMTP1_StatusMessage);
}

QString MailQueue::spoolPath(const QString& name) const {
    return m_dir.isEmpty() ? name : QDir(m_dir).filePath(name);
}

QString MailQueue::spoolName(qint32 seq) {
    return QString::number(seq) + QStringLiteral(".Q00");
}

QByteArray MailQueue::spoolFile(const QString& to, const QString& subject, const QString& date,
                                const QString& body) {
    QByteArray out;
    out.reserve(96 + to.size() + subject.size() + body.size());
    out += "VERSION= 3.0\r\nTYPE= EMAIL\r\nTO=";
    out += NotifyFiles::OneLine(to).toUtf8();
    out += "\r\nSUBJECT=";
    out += NotifyFiles::OneLine(subject).toUtf8();
    out += "\r\nDATE=";
    out += date.toUtf8();
    out += "\r\n\r\n";
    out += body.toUtf8();
    out += "\r\n";
    return out;
}

bool MailQueue::writeSpool(const QByteArray& data, const QString& failure) {
    NotifyFiles::NewQueueFile file(m_g, [this](qint32 seq) { return spoolPath(spoolName(seq)); });
    if (file.write(data)) return true;
    m_g.ShowMessage(failure);
    file.sayLeftBehindSpool(m_g);
    return false;
}

void MailQueue::SendEMail(const QString& address, const QString& subject, const QString& body) {
    writeSpool(spoolFile(address, subject, Regional::GeneralDate(m_g.Now()), body),
               QStringLiteral("Unable to create spool file for e-mail queue."));
}

void MailQueue::SendSMSMessage(const QString& address, const QString& type) {
    QString subject, body;
    if (type == QLatin1String("S"))
        subject = m_g.SMSText;
    else if (type == QLatin1String("B"))
        body = m_g.SMSText;
    writeSpool(spoolFile(address, subject, Regional::GeneralDate(m_g.Now()), body),
               QStringLiteral("Unable to create spool file for sms e-mail queue."));
}

// What a directory looked like when it was last listed with no spool file in it.
struct MailQueue::DirStamp {
    QByteArray path;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec listedAt{};
};

namespace {

qint64 nanos(const timespec& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

MailQueue::~MailQueue() = default;

void MailQueue::ScanSystemQueue() {
    // The working directory as ".": no lookup of its name on every tick; a
    // change of directory shows in the device and inode compared below.
    const QString dirPath = m_dir.isEmpty() ? QStringLiteral(".") : m_dir;
    const QByteArray native = QFile::encodeName(dirPath);
    struct stat st {};
    bool ok = ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    // A directory unchanged since it was listed empty needs no new listing.
    // Its time stamp is coarse: trust it only once the listing is well past it.
    const bool unchanged = ok && m_emptyDir && m_emptyDir->path == native && m_emptyDir->dev == st.st_dev &&
                           m_emptyDir->ino == st.st_ino && nanos(m_emptyDir->mtime) == nanos(st.st_mtim) &&
                           nanos(m_emptyDir->listedAt) - nanos(st.st_mtim) > 2000000000LL;
    if (ok && !unchanged) {
        timespec listedAt{};
        ::clock_gettime(CLOCK_REALTIME, &listedAt);
        // The first name the listing gives; no sorting.
        QDirIterator it(dirPath, {QStringLiteral("*.Q00")}, QDir::Files);
        if (it.hasNext()) {
            m_emptyDir.reset();
            // Files another copy has taken are passed over.
            while (it.hasNext()) {
                const QString name = it.nextFileInfo().fileName();
                QFile file(spoolPath(name));
                if (claimSpool(file) == Claim::Elsewhere) continue;
                if (m_g.settings.DebugMode > 5)
                    m_g.ShowMessage(QStringLiteral("Process queue entry: ") + name);
                ok = sendClaimed(name, file);
                break;
            }
        } else {
            if (!m_emptyDir) m_emptyDir = std::make_unique<DirStamp>();
            *m_emptyDir = {native, st.st_dev, st.st_ino, st.st_mtim, listedAt};
        }
    }
    if (!ok) m_g.ShowMessage(QStringLiteral("QUEUE Error: unable to scan e-mail queue."));
    m_g.SetProcess(1);
}

bool MailQueue::ProcessQEntry(const QString& name) {
    QFile file(spoolPath(name));
    return claimSpool(file) == Claim::Elsewhere || sendClaimed(name, file);
}

// The file stays open, and so claimed, until it is removed.
bool MailQueue::sendClaimed(const QString& name, QFile& file) {
    const QString path = file.fileName();
    const Settings& s = m_g.settings;
    if (s.SmartHost.size() < 2 || s.MailFrom.size() < 2) {
        m_g.ShowMessage(QStringLiteral("SMTP: invalid mailfrom/smarthost defined."));
        QFile::remove(path);
        return true;
    }
    m_smtp.setMailFrom(s.MailFrom);
    m_smtp.setSmartHost(s.SmartHost);
    m_smtp.setBody(QString());
    m_smtp.setBodyMode(1);
    // Only what this file holds: a file without a TO line must not go to the
    // previous message's recipient.
    m_smtp.setMailTo(QString());
    m_smtp.setSubject(QString());
    m_smtp.setDateHeader(QDateTime());

    const QString badFile = QStringLiteral("QUEUE Error: bad file found - ") + name;
    if (!file.isOpen()) {
        m_g.ShowMessage(badFile);
        QFile::remove(path);
        return true;
    }

    // Header lines up to the first empty line; a later line of a kind wins.
    QString to, subject, date;
    bool dated = false;
    for (;;) {
        if (file.atEnd()) {
            m_g.ShowMessage(to.isEmpty() && subject.isEmpty()
                                ? badFile
                                : badFile + QStringLiteral("; %1 was not sent.").arg(mailNamed(to, subject)));
            QFile::remove(path);
            return true;
        }
        const QString line = readSpoolLine(file);
        if (startsWithUpper(line, QStringLiteral("TO"))) to = GetQValue(line);
        if (startsWithUpper(line, QStringLiteral("SUBJECT"))) subject = GetQValue(line);
        if (startsWithUpper(line, QStringLiteral("DATE"))) {
            date = GetQValue(line);
            dated = true;
        }
        if (line.isEmpty()) break;
    }
    const qint64 bodyAt = file.pos();
    m_smtp.setMailTo(to);
    m_smtp.setSubject(subject);
    if (dated) {
        // Written in the regional settings of its day, which may not be today's.
        const QDateTime written = QFileInfo(file).lastModified();
        std::optional<QDateTime> when = Regional::ReadWrittenDate(date, written);
        if (!when) {
            when = written;
            m_g.ShowMessage(QStringLiteral("QUEUE: the date \"%1\" of %2 cannot be read; the mail is dated "
                                           "by the file's time.")
                                .arg(NotifyFiles::OneLine(date), name));
        }
        m_smtp.setDateHeader(*when);
    }

    m_g.SetProcess(9);
    m_open = &file;
    m_smtp.Send();
    // Window events (and the control's events) run while the relay works;
    // the control ends every send in bounded time.
    while (m_smtp.Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_open = nullptr;

    if (const qint16 code = m_smtp.ErrorCode(); code != 0) {
        const QString mail =
            mailNamed(to, subject, subject.isEmpty() ? firstTextLine(file, bodyAt) : QString());
        m_g.ShowMessage(QStringLiteral("SMTP Error: ") + m_smtp.ErrorText());
        // The file goes now: say who may not have been told.
        if (code == kvSMTP::ErrUnconfirmed)
            m_g.ShowMessage(
                QStringLiteral("SMTP: the relay did not confirm the %1; it may have been delivered.")
                    .arg(mail));
        else
            m_g.ShowMessage(QStringLiteral("SMTP: %1 was not sent.").arg(mail));
    } else if (s.DebugMode > 5)
        m_g.ShowMessage(QStringLiteral("Queue entry ") + name + QStringLiteral(" processed successfully."));
    return removeSpool(path);
}

QString MailQueue::GetQValue(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return line;
    // Blanks only: a TAB is part of the value.
    qsizetype b = eq + 1, e = line.size();
    while (b < e && line[b] == QLatin1Char(' '))
        ++b;
    while (e > b && line[e - 1] == QLatin1Char(' '))
        --e;
    return line.mid(b, e - b);
}

void MailQueue::simpleSMTP1_BodyRequest(qint16 code) {
    if (code != 1 || !m_open) return;
    while (!m_open->atEnd())
        m_smtp.SendLine(readSpoolLine(*m_open) + QStringLiteral("\r\n"));
}

void MailQueue::simpleSMTP1_StatusMessage(const QString& text) {
    if (text.startsWith(QLatin1String("Sending")) || text.startsWith(QLatin1String("Connected")) ||
        text.startsWith(QLatin1String("Connecting")))
        return;
    m_g.ShowMessage(QStringLiteral("SMTP: ") + text);
}
