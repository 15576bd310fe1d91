#pragma once

#include <QString>
#include <stdexcept>

// Every failure of the database layer: the caller catches it where the program
// expects a failure (a walk past the end, a missing table, a bad value).
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The text of any failure: a database error's own message, otherwise what the
// exception says.
inline QString ErrorText(const std::exception& e) {
    if (const auto* db = dynamic_cast<const DbError*>(&e)) return db->message();
    return QString::fromLocal8Bit(e.what());
}
