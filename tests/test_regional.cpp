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
// (C.UTF-8's and a dozen common ones'), given the file's time a little later:
// where forms read the text as different dates (day and month swapped), the
// file's time tells them apart, the settings in force read it as they may.
TEST(Regional, AWrittenDateReadsBackUnderOtherSettings) {
    const QDateTime times[] = {At(2026, 3, 4, 9, 5, 7), At(2026, 12, 11, 21, 45, 59), At(2026, 1, 2),
                               At(2026, 12, 1, 9, 17, 9)};
    QList<QLocale> readers{QLocale::c()};
    for (const char* name :
         {"en_US", "en_GB", "en_AU", "de_DE", "fr_FR", "es_MX", "pt_BR", "ru_RU", "ja_JP", "zh_CN", "ar_EG"})
        readers << QLocale(QString::fromLatin1(name));
    struct Written {
        QString writer, text;
        QDateTime t;
    };
    QList<Written> written;
    for (const QLocale& loc :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const ScopedLocale writer(loc);
        for (const QDateTime& t : times)
            written.append({loc.bcp47Name(), Regional::GeneralDate(t), t});
    }
    QStringList failing;
    for (const QLocale& reader : readers) {
        const ScopedLocale scoped(reader);
        for (const Written& w : written) {
            const auto back = Regional::ReadWrittenDate(w.text, w.t.addSecs(2));
            if (!back || *back != w.t)
                failing << QStringLiteral("%1 read under %2: \"%3\" gives %4")
                               .arg(w.writer, reader.bcp47Name(), w.text,
                                    back ? back->toString(Qt::ISODate) : QStringLiteral("nothing"));
        }
    }
    EXPECT_TRUE(failing.isEmpty()) << failing.size() << " fail:\n"
                                   << failing.join(QLatin1Char('\n')).toStdString();
}

// A written date that forms read as different dates is the reading nearest the
// file's time, whatever the settings in force; one that reads as one date only
// keeps it however far off the file's time (a copied file).
TEST(Regional, AWrittenDateIsTheReadingNearestTheFileTimeOnlyWhereItIsAmbiguous) {
    const struct {
        const char* text;
        QDateTime fileTime, read;
    } cases[] = {
        // Australian English (US English reads 12 January), and US English.
        {"1/12/2026 9:17:09 AM", At(2026, 12, 1, 9, 17, 10), At(2026, 12, 1, 9, 17, 9)},
        {"1/12/2026 9:17:09 AM", At(2026, 1, 12, 9, 17, 10), At(2026, 1, 12, 9, 17, 9)},
        {"11/12/2026 11:12:13 PM", At(2026, 12, 11, 23, 20), At(2026, 12, 11, 23, 12, 13)},
        {"04/03/2026 21:05:07", At(2026, 4, 3, 21, 5, 8), At(2026, 4, 3, 21, 5, 7)},
        {"3/4/2026", At(2026, 4, 3, 0, 0, 1), At(2026, 4, 3)},
        {"3/4/2026", At(2026, 3, 4, 8, 0), At(2026, 3, 4)},
        // Two-digit years: day, month and year may each come first.
        {"10/11/12", At(2010, 11, 12, 6, 0), At(2010, 11, 12)},
        {"10/11/12", At(2012, 10, 11, 6, 0), At(2012, 10, 11)},
        {"10/11/12", At(2012, 11, 10, 6, 0), At(2012, 11, 10)},
        {"1/12/26 9:17:09 AM", At(2026, 12, 1, 9, 20), At(2026, 12, 1, 9, 17, 9)},
        {"3.4.26", At(2026, 4, 3, 6, 0), At(2026, 4, 3)},
        {"3.4.26", At(2003, 4, 26, 6, 0), At(2003, 4, 26)},
        // One reading only.
        {"12/13/2026 11:17:09 PM", At(2025, 6, 1), At(2026, 12, 13, 23, 17, 9)},
        {"13.12.2026 21:05:07", At(2026, 1, 13), At(2026, 12, 13, 21, 5, 7)},
        {"04.03.2026 21:05:07", At(2026, 4, 3, 21, 5, 8), At(2026, 3, 4, 21, 5, 7)},
        {"4 Mar 2026 09:05:07", At(2026, 4, 3), At(2026, 3, 4, 9, 5, 7)},
        {"2026-03-04T09:05:07", At(2026, 4, 3), At(2026, 3, 4, 9, 5, 7)},
        {"2026/03/04 9:05:07", At(2026, 4, 3), At(2026, 3, 4, 9, 5, 7)},
        {"2026. 3. 4. \uc624\uc804 9\uc2dc 5\ubd84 7\ucd08", At(2026, 4, 3), At(2026, 3, 4, 9, 5, 7)},
    };
    QList<QLocale> readers = RegionalLocales();
    readers << QLocale(QLocale::English, QLocale::Australia);
    for (const QLocale& reader : readers) {
        const ScopedLocale scoped(reader);
        SCOPED_TRACE(reader.name().toStdString());
        for (const auto& c : cases) {
            const auto read = Regional::ReadWrittenDate(QString::fromUtf8(c.text), c.fileTime);
            ASSERT_TRUE(read) << c.text;
            EXPECT_EQ(*read, c.read) << c.text << " with the file's time "
                                     << c.fileTime.toString(Qt::ISODate).toStdString();
        }
    }
}

// A copied file's time is the copy's (cp without -p), and no file holds a date
// after it was written: a reading later than the file's time by more than the
// widest gap between time zones (26 hours) loses to one that is not, whatever
// the settings in force; among the rest, the nearest wins.
TEST(Regional, ACopiedFileIsNeverDatedAfterItsOwnTime) {
    const struct {
        const char* writer;
        QDateTime written, fileTime;
    } cases[] = {
        // "3/4/2026 10:05:06 AM" copied 16 days later: 3 April is nearer, but after the copy.
        {"en_US", At(2026, 3, 4, 10, 5, 6), At(2026, 3, 20, 9, 0)},
        // "1/2/2026 11:00:00 PM" copied three weeks later: not 1 February.
        {"en_US", At(2026, 1, 2, 23, 0, 0), At(2026, 1, 23, 23, 0)},
        {"en_GB", At(2026, 3, 4, 10, 5, 6), At(2026, 3, 20, 9, 0)},
        // Written where the clock is 22 hours ahead of the file's zone: a date
        // a day past the file's time still reads as written.
        {"en_GB", At(2026, 3, 1, 10, 0, 0), At(2026, 2, 28, 12, 0)},
        // Every reading later by more than that (a clock set back): the nearest.
        {"en_US", At(2026, 3, 4), At(2026, 1, 1)},
        // Read back at once, as before.
        {"en_US", At(2026, 4, 3, 10, 5, 6), At(2026, 4, 3, 10, 5, 7)},
    };
    QList<QLocale> readers = RegionalLocales();
    readers << QLocale(QLocale::English, QLocale::UnitedKingdom);
    for (const auto& c : cases) {
        QString text;
        {
            const ScopedLocale writer{QLocale(QString::fromLatin1(c.writer))};
            text = Regional::GeneralDate(c.written);
        }
        for (const QLocale& reader : readers) {
            const ScopedLocale scoped(reader);
            const auto read = Regional::ReadWrittenDate(text, c.fileTime);
            ASSERT_TRUE(read) << text.toStdString();
            EXPECT_EQ(*read, c.written)
                << text.toStdString() << " read under " << reader.name().toStdString()
                << " with the file's time " << c.fileTime.toString(Qt::ISODate).toStdString();
        }
    }
}

} // namespace
