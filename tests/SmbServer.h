#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real Samba server for tests: smbd in the foreground with its own
// configuration, state and lock directories in a temporary directory, serving
// one guest share "share" on 127.0.0.1 port 445. The calling thread first moves
// into a network namespace of its own (only loopback, brought up here) and
// returns to its old one when the server is destroyed; threads that make SMB
// attempts against the server must be this one.
//
// Port 445 and the namespace need root: without it, or without smbd,
// available() is false and skipReason() says why.
class SmbServer final {
public:
    SmbServer();
    ~SmbServer();
    SmbServer(const SmbServer&) = delete;
    SmbServer& operator=(const SmbServer&) = delete;

    bool available() const { return m_skipReason.isEmpty(); }
    const QString& skipReason() const { return m_skipReason; }

    // The shared directory; files made here are visible through the share.
    QString shareDir() const;
    // Writes a file readable by the guest account.
    void writeFile(const QString& relPath, const QByteArray& content = "x\n") const;
    void makeDir(const QString& relPath) const;

    // Stops and starts smbd again (open connections are dropped).
    bool restart();

    // Inside the namespace: an address whose packets are dropped without an
    // answer, and one where a listener accepts connections but never answers.
    static constexpr const char* kDroppingAddress = "192.0.2.2";
    static constexpr const char* kSilentAddress = "127.0.0.2";

private:
    bool enterNamespace();
    void leaveNamespace();
    bool start();
    void stop();
    bool run(const QString& program, const QStringList& args);

    QString m_skipReason;
    QTemporaryDir m_dir;
    QProcess m_smbd;
    int m_oldNamespace = -1;
    int m_silentListener = -1;
};

// Another SMB client holding a file of the share open without read sharing
// (tests/smb_holder.py, through python3-impacket) until destroyed. Made on the
// thread that made the server.
class SmbFileHolder final {
public:
    explicit SmbFileHolder(const QString& relPath);
    ~SmbFileHolder();
    SmbFileHolder(const SmbFileHolder&) = delete;
    SmbFileHolder& operator=(const SmbFileHolder&) = delete;

    bool held() const { return m_held; }
    // What the helper said when it could not hold the file.
    const QString& failure() const { return m_failure; }

private:
    QProcess m_proc;
    bool m_held = false;
    QString m_failure;
};
