#include "notify/TextFileOut.h"

namespace {
// Large pages go out in pieces; a log line goes out whole at close.
constexpr qsizetype kFlushAt = 64 * 1024;
} // namespace

TextFileOut::TextFileOut(const QString& path, Mode mode) : m_path(path), m_file(path) {
    if (path.isEmpty()) {
        m_error = QStringLiteral("no file name is set");
        return;
    }
    const QIODevice::OpenMode how = mode == Mode::Append ? QIODevice::WriteOnly | QIODevice::Append
                                                         : QIODevice::WriteOnly | QIODevice::Truncate;
    m_ok = m_file.open(how | QIODevice::Unbuffered);
    if (!m_ok) m_error = m_file.errorString();
    if (m_ok && mode == Mode::Replace) m_buffer.reserve(kFlushAt + 4096);
    if (m_ok && mode == Mode::Append) m_appendFrom = m_file.size();
}

TextFileOut::~TextFileOut() {
    close();
}

void TextFileOut::write(const QByteArray& bytes) {
    if (!m_ok) return;
    m_buffer += bytes;
    if (m_buffer.size() >= kFlushAt) flush();
}

void TextFileOut::failed() {
    m_ok = false;
    if (m_error.isEmpty()) m_error = m_file.errorString();
}

void TextFileOut::flush() {
    if (!m_ok || m_buffer.isEmpty()) return;
    // A write that takes only a part (a disk filling up) says why at the next.
    for (qsizetype done = 0; done < m_buffer.size();) {
        const qint64 n = m_file.write(m_buffer.constData() + done, m_buffer.size() - done);
        if (n <= 0) {
            failed();
            break;
        }
        done += qsizetype(n);
    }
    m_buffer.resize(0); // keeps the capacity
}

bool TextFileOut::close() {
    flush();
    m_ok = false;
    m_buffer.clear();
    // A full disk takes part of a line: it goes again.
    if (!m_error.isEmpty() && m_appendFrom >= 0 && m_file.isOpen() && m_file.size() > m_appendFrom)
        m_file.resize(m_appendFrom);
    if (m_file.isOpen()) {
        m_file.close();
        if (m_error.isEmpty() && m_file.error() != QFileDevice::NoError) m_error = m_file.errorString();
    }
    return m_error.isEmpty();
}
