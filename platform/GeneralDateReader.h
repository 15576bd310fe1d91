#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class QLocale;

// The general date text (Regional::GeneralDate) read back: in the current
// locale, and in any locale Qt knows, for texts written under other settings.
namespace Regional {

// The current locale's general date text (GeneralDate) as it writes it: a
// date and time, or a date alone at midnight, never a time alone. A year of one
// or two digits is a two-digit year, as a short date with two year digits
// writes it: 00 to 29 are 2000 to 2029, 30 to 99 are 1930 to 1999.
std::optional<QDateTime> ReadGeneralDate(const QString& text);
// Its shapes and reading keys, as GeneralDateReader::shapes() gives them.
QHash<QString, QString> GeneralDateShapes();

// A date text reduced to what every reading of it must match: case folded,
// blanks and invisible marks dropped, each run of digits (of any script) as
// one digit.
QString DateShape(const QString& text);

// Reads the general date text (GeneralDate) of one locale as it was written:
// a date and time, or a date alone at midnight, never a time alone. Worked out
// once per locale, for many texts.
class GeneralDateReader {
public:
    explicit GeneralDateReader(const QLocale& locale);
    ~GeneralDateReader();
    GeneralDateReader(GeneralDateReader&&) noexcept;
    GeneralDateReader& operator=(GeneralDateReader&&) noexcept;

    // Two-digit years as ReadGeneralDate reads them.
    std::optional<QDateTime> read(const QString& text) const;
    // Equal for two locales whose general date texts read alike.
    const QString& signature() const;
    // Every shape (DateShape) of the texts it reads, each with a key: two
    // readers with one key for a shape read every text of that shape alike.
    QHash<QString, QString> shapes() const;

private:
    struct Data;
    std::unique_ptr<Data> m_d;
};

} // namespace Regional
