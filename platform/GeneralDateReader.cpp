#include "platform/GeneralDateReader.h"

#include "platform/DateFormats.h"
#include "platform/RegionalText.h"

#include <QSet>
#include <algorithm>
#include <string>
#include <vector>

namespace Regional {

using detail::fold;
using detail::Formats;
using detail::formats;
using detail::formatsOf;
using detail::readWith;
using detail::Token;

// What a general date text of the locale is read with; the rest of Formats
// is not used for it.
struct GeneralDateReader::Data {
    Formats f;
    QString signature;
};

GeneralDateReader::GeneralDateReader(const QLocale& locale) : m_d(std::make_unique<Data>()) {
    m_d->f = formatsOf(locale);
    const Formats& f = m_d->f;
    const auto uses = [&](char field, int minCount) {
        return std::any_of(f.dateTimeTokens.begin(), f.dateTimeTokens.end(),
                           [&](const Token& t) { return t.field == field && t.count >= minCount; });
    };
    // Two locales with the same signature read every text alike.
    QString& sig = m_d->signature;
    sig = f.shortDate + QChar(0x1f) + f.longTime;
    const auto add = [&](const std::vector<std::u32string>& words) {
        for (const auto& w : words)
            sig += QChar(0x1f) + QString::fromUcs4(w.data(), qsizetype(w.size()));
    };
    if (uses('a', 1)) {
        add(f.am);
        add(f.pm);
    }
    if (uses('M', 3))
        for (const auto& names : f.months)
            add(names);
    if (uses('d', 3)) add(f.weekdays);
}

GeneralDateReader::~GeneralDateReader() = default;
GeneralDateReader::GeneralDateReader(GeneralDateReader&&) noexcept = default;
GeneralDateReader& GeneralDateReader::operator=(GeneralDateReader&&) noexcept = default;

const QString& GeneralDateReader::signature() const {
    return m_d->signature;
}

namespace {
// A general date text as the locale of `f` writes it: a date and time, or a date alone.
std::optional<QDateTime> readGeneral(const Formats& f, const QString& text) {
    const std::u32string folded = fold(text, true);
    if (folded.empty()) return std::nullopt;
    QDate date = ZeroDay();
    QTime time(0, 0);
    if (readWith(f, f.dateTimeTokens, folded, date, time, true) ||
        readWith(f, f.dateTokens, folded, date, time, true))
        return QDateTime(date, time);
    return std::nullopt;
}

// Folded text without its blanks, each run of digits as one '0'.
void appendShape(std::u32string& out, const std::u32string& folded) {
    for (char32_t c : folded) {
        if (c == U' ') continue;
        if (c >= U'0' && c <= U'9') {
            if (out.empty() || out.back() != U'0') out.push_back(U'0');
            continue;
        }
        out.push_back(c);
    }
}

// One way a token list can be written: its shape and the word (or none) that
// each token takes.
struct Expansion {
    std::u32string shape;
    std::vector<const std::u32string*> words;
};

// Every way the tokens from `i` on can be written, each name and AM/PM word in
// all its forms.
void expand(const Formats& f, const std::vector<Token>& tk, Expansion& e, std::vector<Expansion>& out) {
    const size_t i = e.words.size();
    if (i == tk.size()) {
        out.push_back(e);
        return;
    }
    const Token& t = tk[i];
    const auto with = [&](const std::u32string* word, const std::u32string& text) {
        Expansion next{e.shape, e.words};
        appendShape(next.shape, text);
        next.words.push_back(word);
        expand(f, tk, next, out);
    };
    const auto eachWord = [&](const std::vector<std::u32string>& words) {
        for (const auto& w : words)
            if (!w.empty()) with(&w, w); // an empty word never matches
    };
    if (t.field == 'a') {
        eachWord(f.am);
        eachWord(f.pm);
    } else if (t.field == 'd' && t.count >= 3) {
        eachWord(f.weekdays);
    } else if (t.field == 'M' && t.count >= 3) {
        for (const auto& names : f.months)
            eachWord(names);
    } else {
        with(nullptr, t.field == 0 ? t.literal : t.field == 't' ? std::u32string() : U"0");
    }
}

// What decides the reading of a text of one shape with the tokens: the
// literals, the numeric fields, and of each name or AM/PM field the words
// (with their values) that texts of this shape can hold there, in the order
// they are tried. A word tried again after itself changes nothing.
QString readingKey(const Formats& f, const std::vector<Token>& tk,
                   const std::vector<const Expansion*>& ways) {
    QString key;
    const auto add = [&](const std::u32string& s) {
        key += QString::fromUcs4(s.data(), qsizetype(s.size()));
    };
    for (size_t i = 0; i < tk.size(); ++i) {
        const Token& t = tk[i];
        if (t.field == 0) {
            key += QLatin1Char('\x1e');
            add(t.literal);
            continue;
        }
        key += QLatin1Char('\x1f');
        key += QLatin1Char(t.field);
        if (t.field == 'y') key += QString::number(t.count);
        std::vector<std::u32string> seen;
        const auto listed = [&](const std::vector<std::u32string>& words, int value) {
            for (const auto& w : words) {
                const bool held = std::any_of(ways.begin(), ways.end(), [&](const Expansion* e) {
                    return e->words[i] && *e->words[i] == w;
                });
                if (!held || std::find(seen.begin(), seen.end(), w) != seen.end()) continue;
                seen.push_back(w);
                key += QChar(0x1d);
                add(w);
                key += QChar(0x1c) + QString::number(value);
            }
        };
        if (t.field == 'a') {
            listed(f.am, 0);
            listed(f.pm, 1);
        } else if (t.field == 'd' && t.count >= 3) {
            listed(f.weekdays, 0);
        } else if (t.field == 'M' && t.count >= 3) {
            for (int m = 0; m < 12; ++m)
                listed(f.months[m], m + 1);
        }
    }
    return key;
}

// The reading key (readingKey) of the tokens for each shape they can take.
QHash<QString, QString> keysByShape(const Formats& f, const std::vector<Token>& tk) {
    std::vector<Expansion> all;
    Expansion start;
    expand(f, tk, start, all);
    QHash<QString, std::vector<const Expansion*>> byShape;
    for (const Expansion& e : all)
        byShape[QString::fromUcs4(e.shape.data(), qsizetype(e.shape.size()))].push_back(&e);
    QHash<QString, QString> out;
    for (auto it = byShape.cbegin(); it != byShape.cend(); ++it)
        out.insert(it.key(), readingKey(f, tk, it.value()));
    return out;
}

// The reading key of the general date text for each shape it can take. A text
// is read with the date-and-time tokens if they can, else with the date's.
QHash<QString, QString> shapesOf(const Formats& f) {
    const QHash<QString, QString> withTime = keysByShape(f, f.dateTimeTokens);
    const QHash<QString, QString> dateAlone = keysByShape(f, f.dateTokens);
    QHash<QString, QString> out;
    for (const QString& shape : QSet<QString>(withTime.keyBegin(), withTime.keyEnd()) +
                                    QSet<QString>(dateAlone.keyBegin(), dateAlone.keyEnd()))
        out.insert(shape, withTime.value(shape) + QChar(0x1b) + dateAlone.value(shape));
    return out;
}

} // namespace

QString DateShape(const QString& text) {
    std::u32string out;
    appendShape(out, fold(text, true));
    return QString::fromUcs4(out.data(), qsizetype(out.size()));
}

QHash<QString, QString> GeneralDateReader::shapes() const {
    return shapesOf(m_d->f);
}

std::optional<QDateTime> GeneralDateReader::read(const QString& text) const {
    return readGeneral(m_d->f, text);
}

std::optional<QDateTime> ReadGeneralDate(const QString& text) {
    return readGeneral(formats(), text);
}

QHash<QString, QString> GeneralDateShapes() {
    const Formats& f = formats();
    if (!f.shapes) f.shapes = shapesOf(f);
    return *f.shapes;
}

} // namespace Regional
