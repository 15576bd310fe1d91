#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A message as the SMTP test server (smtp_sink.py) received it.
struct Received {
    QString from;
    QStringList to;
    QByteArray data;

    // Header field value, or a null text when the field is absent.
    QByteArray header(const QByteArray& name) const {
        const QByteArray head = data.left(data.indexOf("\r\n\r\n") + 2);
        for (const QByteArray& line : head.split('\n'))
            if (line.startsWith(name + ": ")) return line.mid(name.size() + 2).chopped(1);
        return {};
    }
    QByteArray body() const { return data.mid(data.indexOf("\r\n\r\n") + 4); }
    int headerCount(const QByteArray& name) const {
        const QByteArray head = data.left(data.indexOf("\r\n\r\n") + 2);
        int n = 0;
        for (const QByteArray& line : head.split('\n'))
            n += line.startsWith(name + ": ") ? 1 : 0;
        return n;
    }
};

// The SMTP server process (tests/smtp_sink.py, needs TELEMOND_TESTS_DIR): started on a free port, stopped
// with the test.
class SmtpSink {
public:
    // replyDelay: seconds the server waits before each of its replies;
    // endDelay: seconds more before its reply to the end of a message, which
    // it has stored by then.
    explicit SmtpSink(double replyDelay = 0, double endDelay = 0) {
        m_out = m_dir.filePath(QStringLiteral("received.jsonl"));
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                                   ? QStringLiteral("/usr/bin/python3")
                                   : QStringLiteral("python3");
        m_proc.start(python, {QStringLiteral(TELEMOND_TESTS_DIR "/smtp_sink.py"), m_out,
                              QString::number(replyDelay), QString::number(endDelay)});
        if (!m_proc.waitForStarted(30000)) return;
        while (!m_proc.canReadLine() && m_proc.state() == QProcess::Running)
            m_proc.waitForReadyRead(30000);
        m_port = m_proc.readLine().trimmed().toInt();
    }
    ~SmtpSink() {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(10000)) {
            m_proc.kill();
            m_proc.waitForFinished(10000);
        }
    }
    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString error() const { return QString::fromUtf8(m_proc.readAllStandardError()); }

    QList<Received> messages() const {
        QList<Received> out;
        QFile f(m_out);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            Received r;
            r.from = o.value(QStringLiteral("from")).toString();
            for (const auto& v : o.value(QStringLiteral("to")).toArray())
                r.to << v.toString();
            r.data = QByteArray::fromBase64(o.value(QStringLiteral("data")).toString().toLatin1());
            out << r;
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
    QString m_out;
    mutable QProcess m_proc;
    int m_port = 0;
};
