#include "TestSupport.h"

#include "platform/RegionalText.h"
#include "platform/WrittenDate.h"

#include <gtest/gtest.h>

namespace {

TEST(Regional, FormatsAtUsSettings) {
    const UsTexts us; // exact texts
    const QDateTime t = At(2026, 12, 13, 23, 17, 9);
    EXPECT_EQ(Regional::GeneralDate(t), QStringLiteral("12/13/2026 11:17:09 PM"));
    EXPECT_EQ(Regional::GeneralDate(At(2026, 1, 2)), QStringLiteral("1/2/2026")); // midnight: date alone
    EXPECT_EQ(Regional::FormatHHNN(QTime(7, 3)), QStringLiteral("07:03"));
    EXPECT_EQ(Regional::FormatClock(QTime(13, 5, 9)), QStringLiteral("1:05:09 PM"));
    EXPECT_EQ(Regional::FormatClock(QTime(0, 30, 0)), QStringLiteral("12:30:00 AM"));
    EXPECT_EQ(Regional::FormatClock(QTime(12, 0, 0)), QStringLiteral("12:00:00 PM"));
    EXPECT_EQ(Regional::FormatHNN_AMPM(QTime(9, 5)), QStringLiteral("9:05 AM"));
    EXPECT_EQ(Regional::FormatGridDate(At(1999, 12, 31, 21, 5)), QStringLiteral("12/31/1999 09:05 PM"));
    EXPECT_EQ(Regional::FormatGridDate(At(2000, 1, 1, 0, 5)), QStringLiteral("01/01/2000 12:05 AM"));
    EXPECT_EQ(Regional::FormatMMDDYY(QDate(2026, 3, 4)), QStringLiteral("03/04/26"));
}

TEST(Regional, GeneralDateIsTheLocalesShortDateAndLongTimeWithoutAZone) {
    // No time zone, no comma or bracket left from it, and the day period that
    // QLocale cannot write ("B") as AM/PM.
    const std::pair<const char*, const char*> cases[] = {
        {"C", "14 Dec 2026 21:05:07"},
        {"zh_TW", "2026/12/14 \u4e0b\u53489:05:07"},
        {"sq_AL", "14.12.2026 9:05:07 E PASDITES"},
        {"es_US", "14/12/2026 9:05:07 P.\u00a0M."},
        {"fi_FI", "14.12.2026 21.05.07"},
        {"de_DE", "14.12.2026 21:05:07"},
        {"ja_JP", "2026/12/14 21\u664205\u520607\u79d2"},
        {"ko_KR", "2026. 12. 14. \uc624\ud6c4 9\uc2dc 5\ubd84 7\ucd08"},
    };
    for (const auto& [name, expected] : cases) {
        const ScopedLocale scoped{QLocale(QString::fromLatin1(name))};
        EXPECT_EQ(Regional::GeneralDate(At(2026, 12, 14, 21, 5, 7)), QString::fromUtf8(expected)) << name;
    }
}

TEST(Regional, ParsesWhatItWritesAndRejectsTheRest) {
    const UsTexts us; // exact texts
    for (const QDateTime& t : {At(2026, 12, 13, 23, 17, 9), At(2026, 1, 2), At(1999, 12, 31, 0, 0, 1)}) {
        const auto back = Regional::ParseDateTime(Regional::GeneralDate(t));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, t);
    }
    EXPECT_EQ(*Regional::ParseDateTime(QStringLiteral("12/31/1999 09:05 PM")), At(1999, 12, 31, 21, 5));
    EXPECT_EQ(*Regional::ParseDateTime(QStringLiteral("13:45")), At(1899, 12, 30, 13, 45));
    EXPECT_EQ(*Regional::ParseDateTime(QStringLiteral("2026-12-13 23:17:09")), At(2026, 12, 13, 23, 17, 9));
    for (const char* bad : {"", "tomorrow", "13/13/2026", "25:00", "12/13/2026 13:00 PM", "1/2"})
        EXPECT_FALSE(Regional::ParseDateTime(QString::fromLatin1(bad))) << bad;
}

TEST(Regional, TimeOfDayInEveryTestedLocale) {
    for (const QLocale& loc : RegionalLocales()) {
        const ScopedLocale scoped(loc);
        SCOPED_TRACE(loc.name().toStdString());
        const QString ts = Regional::TimeSeparator(), am = Regional::AMDesignator(),
                      pm = Regional::PMDesignator();
        const struct {
            QString text;
            QTime expected; // invalid: not a time of day
        } cases[] = {
            {QStringLiteral("8:30"), QTime(8, 30)},
            {QStringLiteral("  23:59:59 "), QTime(23, 59, 59)},
            {QString(), QTime(0, 0)},
            {QStringLiteral("8") + ts + QStringLiteral("30") + ts + QStringLiteral("15"), QTime(8, 30, 15)},
            {QStringLiteral("12:05 AM"), QTime(0, 5)},
            {QStringLiteral("12:05 pm"), QTime(12, 5)},
            {QStringLiteral("8:30 ") + pm, QTime(20, 30)},
            {pm + QStringLiteral(" 8:30"), QTime(20, 30)},
            {am + QStringLiteral("11:30"), QTime(11, 30)},
            {Regional::LongTime(QTime(21, 7, 3)), QTime(21, 7, 3)}, // the locale's own form
            {QStringLiteral("24:00"), {}},
            {QStringLiteral("8:60"), {}},
            {QStringLiteral("0:30 PM"), {}},
            {QStringLiteral("PM 8:30 PM"), {}},
            {QStringLiteral("8"), {}},
            {QStringLiteral("tomorrow"), {}},
            {Regional::ShortDate(QDate(2026, 12, 13)), {}},
            {Regional::GeneralDate(At(2026, 12, 13, 8, 30)), {}},
        };
        for (const auto& c : cases) {
            const auto t = Regional::ParseTimeOfDay(c.text);
            if (c.expected.isValid()) {
                ASSERT_TRUE(t) << c.text.toStdString();
                EXPECT_EQ(*t, c.expected) << c.text.toStdString();
            } else {
                EXPECT_FALSE(t) << c.text.toStdString();
            }
        }
    }
}

TEST(Regional, GeneralDateReadsBackInEveryLocale) {
    // Every month, AM and PM, midnight (the date alone), noon and a minute past it.
    QList<QDateTime> times;
    for (int m = 1; m <= 12; ++m) {
        times << At(2026, m, 2 * m, 9, 5, 7) << At(2026, m, 28 - m, 21, 45, 59);
    }
    times << At(2026, 12, 14) << At(2026, 6, 30, 12, 0, 0) << At(2026, 7, 1, 0, 1, 2)
          << At(1999, 12, 31, 12, 59, 1);
    QStringList failing;
    for (const QLocale& loc :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const ScopedLocale scoped(loc);
        for (const QDateTime& t : times) {
            const QString text = Regional::GeneralDate(t);
            const auto back = Regional::ParseDateTime(text);
            if (!back || *back != t) {
                failing << loc.bcp47Name() + QStringLiteral(" (") +
                               QLocale::languageToString(loc.language()) + QStringLiteral("/") +
                               QLocale::territoryToString(loc.territory()) + QStringLiteral("): \"") + text +
                               QStringLiteral("\"");
                break;
            }
        }
    }
    EXPECT_TRUE(failing.isEmpty()) << failing.size() << " locales fail:\n"
                                   << failing.join(QLatin1Char('\n')).toStdString();
}

// A date written under any locale Qt knows is read back under other settings
// (C.UTF-8's, a US and a German locale's), given the file's time a little
// later: day and month that other forms would swap are told apart by it. A
// text that the settings in force read themselves is theirs (they come first).
TEST(Regional, AWrittenDateReadsBackUnderOtherSettings) {
    const QDateTime times[] = {At(2026, 3, 4, 9, 5, 7), At(2026, 12, 11, 21, 45, 59), At(2026, 1, 2)};
    const QLocale readers[] = {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::German, QLocale::Germany)};
    QStringList failing;
    for (const QLocale& loc :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        for (const QDateTime& t : times) {
            QString text;
            {
                const ScopedLocale writer(loc);
                text = Regional::GeneralDate(t);
            }
            for (const QLocale& reader : readers) {
                if (reader != QLocale::c() && Regional::GeneralDateReader(reader).read(text)) continue;
                const ScopedLocale scoped(reader);
                const auto back = Regional::ReadWrittenDate(text, t.addSecs(2));
                if (!back || *back != t)
                    failing << QStringLiteral("%1 read under %2: \"%3\" gives %4")
                                   .arg(loc.bcp47Name(), reader.bcp47Name(), text,
                                        back ? back->toString(Qt::ISODate) : QStringLiteral("nothing"));
            }
        }
    }
    EXPECT_TRUE(failing.isEmpty()) << failing.size() << " fail:\n"
                                   << failing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
