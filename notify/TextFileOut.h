#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// One output text file of the log and page writers: lines end in CR LF, text
// is UTF-8. The first failure to open or write makes every later call a
// no-op, so a writer can go on without checking each line. A file replaced
// keeps what was written before the failure; a file appended to is cut back
// to where it ended, so no part of a line stays for the next one to be glued
// onto. The file is closed when this object goes, whatever happened.
class TextFileOut final {
public:
    enum class Mode { Append, Replace };

    TextFileOut(const QString& path, Mode mode);
    ~TextFileOut();
    TextFileOut(const TextFileOut&) = delete;
    TextFileOut& operator=(const TextFileOut&) = delete;

    bool ok() const { return m_ok; }
    // Why the file could not be opened or written; empty while nothing failed.
    const QString& error() const { return m_error; }
    const QString& path() const { return m_path; }

    // Text without a line end; the line end is added by endLine or line.
    void write(const QString& text) { write(text.toUtf8()); }
    void write(const QByteArray& bytes);
    void write(const char* literal) { write(QByteArray(literal)); }
    void endLine() { write(QByteArray("\r\n")); }
    template <typename T> void line(const T& text) {
        write(text);
        endLine();
    }

    // Writes out what is buffered and closes the file; later writes do nothing.
    // True when everything written since the open reached the file.
    bool close();

private:
    void flush();
    void failed();

    QString m_path;
    QFile m_file;
    qint64 m_appendFrom = -1; // the size of a file appended to, as opened
    QByteArray m_buffer;
    bool m_ok = false;
    QString m_error;
};
