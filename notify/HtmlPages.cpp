#include "notify/CursorPlace.h"
#include "notify/ExtFiles.h"
#include "notify/NotifyFiles.h"
#include "notify/TextFileOut.h"

#include "platform/RegionalText.h"
#include "store/AppInfo.h"
#include "store/DbError.h"
#include "store/GlobalVars.h"
#include "store/dbCode.h"

#include <QFile>
#include <QHash>
#include <exception>

namespace {

// Values from the database and the message list; literals and the header and
// footer lines are written as they are.
QString escaped(QString s) {
    if (s.contains(QChar(u'\0'))) s.remove(QChar(u'\0'));
    if (s.contains(QLatin1Char('&'))) s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    if (s.contains(QLatin1Char('<'))) s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    if (s.contains(QLatin1Char('>'))) s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return s;
}

// General date texts for one page. Formatting through the locale is the slow
// part of a large page, and the dates of many systems repeat.
class PageDates final {
public:
    QString text(const QDateTime& t) {
        if (!t.date().isValid() || !t.time().isValid())
            return {}; // a wall-clock time may be one the zone skips
        const QTime tm = t.time();
        QString* date = &m_dates[t.date().toJulianDay()];
        if (date->isEmpty()) *date = Regional::ShortDate(t.date());
        if (tm.hour() == 0 && tm.minute() == 0 && tm.second() == 0) return *date;
        QString* time = &m_times[tm.msecsSinceStartOfDay() / 1000];
        if (time->isEmpty()) *time = Regional::LongTime(tm);
        return *date + QLatin1Char(' ') + *time;
    }

private:
    QHash<qint64, QString> m_dates;
    QHash<int, QString> m_times;
};

QString cellText(const QVariant& v, PageDates& dates) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDateTime) return dates.text(v.toDateTime());
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

QString typeText(const QVariant& v) {
    if (v.isNull()) return {};
    bool ok = false;
    const int code = v.toInt(&ok);
    return CheckTypeName(ok ? code : -1);
}

void cell(QByteArray& out, const char* open, const QString& text) {
    out += open;
    out += escaped(text).toUtf8();
    out += "</TD>\r\n";
}

void pageHead(GlobalVars& g, TextFileOut& out, const char* titleTail) {
    out.line("<HTML>");
    // The pages are UTF-8; said before the header file's lines, so a browser
    // finds it in the first bytes and does not guess at non-ASCII names.
    out.line("<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    if (!g.settings.HTMLHeader.isEmpty()) CopyFileIntoOutput(g.settings.HTMLHeader, out);
    out.line("<TITLE>" + ProgramTitle() + QLatin1String(titleTail) + "</TITLE>");
    out.line("<BODY>");
    out.line("<h1 align=left><font color=#004080>" + ProgramTitle() + " Web Update</font></h1>");
}

void pageTail(GlobalVars& g, TextFileOut& out) {
    out.line("</TABLE>");
    out.line("<p>");
    out.line("<font color=#004080><I>Last update: " + Regional::GeneralDate(g.Now()) + "</I></font>");
    out.line("<hr><font color=#004080>" + ProgramTitle() + " - " + CopyrightNotice() + "</font>");
    out.line("<font color=#004080> Build: " + VersionNumber() + "</font>");
    out.line("</BODY>");
    if (!g.settings.HTMLFooter.isEmpty()) CopyFileIntoOutput(g.settings.HTMLFooter, out);
    out.line("</HTML>");
}

// Field positions, looked up once per page rather than by name per row.
struct EntityFields {
    explicit EntityFields(const TableCursor& rs)
        : name(rs.fieldIndex(QStringLiteral("EntityName"))), type(rs.fieldIndex(QStringLiteral("CheckType"))),
          disabled(rs.fieldIndex(QStringLiteral("IsDisabled"))),
          current(rs.fieldIndex(QStringLiteral("CurrentState"))),
          next(rs.fieldIndex(QStringLiteral("NextCheck"))),
          lastCheck(rs.fieldIndex(QStringLiteral("LastCheck"))),
          lastState(rs.fieldIndex(QStringLiteral("LastState"))) {}
    int name, type, disabled, current, next, lastCheck, lastState;
};

void systemRow(QByteArray& out, const TableCursor& rs, const EntityFields& f, PageDates& dates) {
    out += "<TR>\r\n";
    cell(out, "<TD ALIGN=LEFT>", cellText(rs.field(f.name), dates));
    cell(out, "<TD ALIGN=CENTER>", typeText(rs.field(f.type)));
    if (rs.field(f.disabled).toBool()) {
        cell(out, "<TD ALIGN=CENTER>", QStringLiteral("Disabled"));
        cell(out, "<TD ALIGN=CENTER>", QStringLiteral("Disabled"));
    } else {
        cell(out, "<TD ALIGN=CENTER>", cellText(rs.field(f.current), dates));
        cell(out, "<TD ALIGN=CENTER>", cellText(rs.field(f.next), dates));
    }
    cell(out, "<TD ALIGN=CENTER>", cellText(rs.field(f.lastCheck), dates));
    cell(out, "<TD ALIGN=CENTER>", cellText(rs.field(f.lastState), dates));
    out += "</TR>\r\n";
}

// Down systems first, then every other system with a state; a system without
// a state is listed in neither part. One walk serves both: the down rows go out
// as they are found and the others follow, so a walk that fails part-way leaves
// the page as a down-first pass cut at that record would.
void systemRows(TextFileOut& out, TableCursor& rs) {
    const EntityFields f(rs);
    PageDates dates;
    QByteArrayList others;
    QByteArray row;
    if (rs.recordCount() == 0) return; // no systems is no error: MoveFirst would fail on it
    rs.moveFirst();
    while (!rs.eof()) {
        const QVariant state = rs.field(f.current);
        if (!state.isNull()) {
            row.resize(0); // keeps the capacity
            systemRow(row, rs, f, dates);
            if (state.toString() == QLatin1String("Down"))
                out.write(row);
            else
                others.append(row);
        }
        rs.moveNext();
    }
    for (const QByteArray& r : std::as_const(others))
        out.write(r);
}

// At most one line per page and hour while it keeps failing.
void reportPageFailure(GlobalVars& g, const QString& path, const QString& why) {
    NotifyFiles::ReportWriteFailure(g, path,
                                    NotifyFiles::FailureLine(QStringLiteral("HTML page"), path, why));
}

} // namespace

void HTMLStatusUpdate(GlobalVars& g) {
    g.LastHTMLUpdate = g.Now();
    if (!g.DBOpen || !g.settings.HTMLEnabled) return;
    WriteHTMLStatus(g);
    WriteHTMLLog(g);
}

void WriteHTMLStatus(GlobalVars& g) {
    TextFileOut out(g.settings.HTMLStatus, TextFileOut::Mode::Replace);
    QString problem;
    if (out.ok()) {
        pageHead(g, out, " System Operating Status");
        out.line("<h2 align=Left>Systems Operating Status</h2>");
        out.line("<TABLE WIDTH=100% border=1>");
        out.line("<tr>");
        for (const char* h :
             {"Description", "Type", "Current State", "Next Check", "Last Check", "Last State"})
            out.line(QStringLiteral("<th bgcolor=#000080><font color=#FFFFFF>%1</font></th>")
                         .arg(QLatin1String(h)));
        out.line("</tr>");
        if (g.rsEntity) {
            try {
                CursorPlace place(*g.rsEntity);
                systemRows(out, *g.rsEntity);
                pageTail(g, out);
            } catch (const std::exception& e) {
                problem = ErrorText(e); // the page stays cut short until the next rewrite
            }
        }
    }
    if (!out.close()) problem = out.error();
    if (!problem.isEmpty()) reportPageFailure(g, g.settings.HTMLStatus, problem);
}

void WriteHTMLLog(GlobalVars& g) {
    TextFileOut out(g.settings.HTMLLog, TextFileOut::Mode::Replace);
    if (out.ok()) {
        pageHead(g, out, " Operating Log");
        out.line("<h2 align=Left>System Operating Log</h2>");
        out.line("<TABLE WIDTH=100% border=1>");
        out.line("<tr>");
        out.line("<th bgcolor=#000080><font color=#FFFFFF>Log Time / Entry</font></th>");
        out.line("</tr>");
        for (const QString& line : g.log.lines()) {
            out.line("<tr><td>");
            out.line(escaped(line));
            out.line("</td></tr>");
        }
        pageTail(g, out);
    }
    if (!out.close()) reportPageFailure(g, g.settings.HTMLLog, out.error());
}

void CopyFileIntoOutput(const QString& fileName, TextFileOut& out) {
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly)) return;
    const QByteArray all = in.readAll();
    in.close();
    // A line ends at CR, CR LF or LF (files made on this platform end lines in LF).
    qsizetype start = 0;
    const qsizetype n = all.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && all[end] != '\r' && all[end] != '\n')
            ++end;
        out.line(all.mid(start, end - start));
        if (end < n && all[end] == '\r' && end + 1 < n && all[end + 1] == '\n') ++end;
        start = end + 1;
    }
}
