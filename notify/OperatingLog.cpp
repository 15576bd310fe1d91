#include "notify/CursorPlace.h"
#include "notify/ExtFiles.h"
#include "notify/NotifyFiles.h"
#include "notify/TextFileOut.h"

#include "platform/RegionalText.h"
#include "store/DbError.h"
#include "store/GlobalVars.h"
#include "store/ProgramSettings.h"
#include "store/TimeMath.h"

#include <QFile>
#include <algorithm>
#include <exception>

namespace {

const QByteArray kTab("\t");

void quoted(TextFileOut& out, const QString& value) {
    out.write("\"");
    out.write(value);
    out.write("\"\t");
}

// System names are operator input (or another program's): every name gets a
// file of its own inside LogPath. Separators, control characters and '%' are
// written as %XX, a leading dot too so that no log is hidden, and the empty
// name as a lone "%", which no escaped name can be.
QString logFileName(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("%.log");
    QString out;
    out.reserve(name.size() + 4);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool unsafe = c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('/') ||
                            c == QLatin1Char('\\') || c == QLatin1Char('%') ||
                            (i == 0 && c == QLatin1Char('.'));
        if (unsafe)
            out +=
                QLatin1Char('%') + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out + QStringLiteral(".log");
}

int wholeNumber(const QVariant& v) {
    if (v.isNull()) return 0;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok) throw DbError(QStringLiteral("Type mismatch"));
    return n;
}

// The hourly work for the current record of rsEntity.
void WriteExtendedLogEntry(GlobalVars& g, const QDateTime& now) {
    TableCursor& rs = *g.rsEntity;
    QString name;
    qint64 minutes = 0;
    QVariant stored;   // MinutesDown as it was
    bool down = false; // LastTimeDown moves on
    try {
        name = rs.field(QStringLiteral("EntityName")).toString();
        rs.edit();
        stored = rs.field(QStringLiteral("MinutesDown"));
        minutes = wholeNumber(stored);
        down = rs.field(QStringLiteral("CurrentState")).toString() == QLatin1String("Down");
        if (down) {
            const QVariant since = rs.field(QStringLiteral("LastTimeDown"));
            if (!since.isNull()) {
                if (since.typeId() != QMetaType::QDateTime) throw DbError(QStringLiteral("Type mismatch"));
                minutes += std::abs(TimeMath::minuteBoundaries(since.toDateTime(), now));
                // The count is 16 bits wide; a longer outage is written as the largest count.
                minutes = std::clamp<qint64>(minutes, -32768, 32767);
            }
            rs.setField(QStringLiteral("LastTimeDown"), now);
        }
    } catch (const std::exception&) {
        if (rs.editing()) rs.cancelUpdate();
        return;
    }

    // The line goes out before the record is saved. A line that cannot be
    // written leaves its minutes in MinutesDown, carried into the next hour's
    // line; a record that cannot be saved takes its line back out of the file.
    // A directory typed by hand without its final "/" is the directory all the same.
    const QString path = WithFinalSeparator(g.settings.LogPath) + logFileName(name);
    const QByteArray line = Regional::FormatMMDDYY(now.date()).toUtf8() + kTab + QByteArray::number(minutes) +
                            kTab + ' ' + QByteArray::number(now.time().hour()) + " \r\n";
    QFile file(path);
    QString problem;
    qint64 before = -1;
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        before = file.size();
        if (file.write(line) != line.size()) problem = file.errorString();
    } else {
        problem = file.errorString();
    }
    const auto takeBack = [&] {
        if (before >= 0 && file.isOpen() && file.size() > before) file.resize(before);
    };
    if (!problem.isEmpty()) takeBack(); // no cut-short line before the next one
    const int keep = problem.isEmpty() ? 0 : int(minutes);
    try {
        // A record that would be stored as it is is left alone: most systems
        // are up with nothing to carry, and a write each costs the hourly pass.
        if (!down && !stored.isNull() && stored.toInt() == keep) {
            rs.cancelUpdate();
        } else {
            rs.setField(QStringLiteral("MinutesDown"), keep);
            rs.update();
        }
    } catch (const std::exception&) {
        if (rs.editing()) rs.cancelUpdate();
        if (problem.isEmpty()) takeBack();
    }
    file.close();
    if (!problem.isEmpty())
        NotifyFiles::ReportWriteFailure(
            g, path,
            NotifyFiles::FailureLine(QStringLiteral("down-time log"), path, problem) +
                QStringLiteral(" Its minutes are kept for the next line."));
}

} // namespace

void WriteLogEntry(GlobalVars& g, const QString& kind, const QString& name, const QString& detail) {
    TextFileOut out(g.settings.LogFile, TextFileOut::Mode::Append);
    // One event, one line: a name holding CR or LF could forge lines.
    quoted(out, NotifyFiles::OneLine(kind));
    quoted(out, NotifyFiles::OneLine(name));
    quoted(out, NotifyFiles::OneLine(detail));
    out.write(Regional::GeneralDate(g.Now()));
    out.endLine();
    if (!out.close())
        NotifyFiles::ReportWriteFailure(
            g, out.path(),
            NotifyFiles::FailureLine(QStringLiteral("the operating log"), out.path(), out.error()));
}

void UpdateExtendedLogs(GlobalVars& g) {
    const QDateTime now = g.Now();
    // Never run yet counts as the zero date, whose hour is 0.
    const int lastHour = g.LastExtendedLog.isValid() ? g.LastExtendedLog.time().hour() : 0;
    if (lastHour == now.time().hour()) return;
    if (g.settings.LogPath.isEmpty() || !g.DBOpen || !g.rsEntity) return;

    TableCursor& rs = *g.rsEntity;
    {
        CursorPlace place(rs);
        try {
            const int extended = rs.fieldIndex(QStringLiteral("ExtendedLog"));
            rs.moveFirst();
            while (!rs.eof()) {
                if (rs.field(extended).toBool()) WriteExtendedLogEntry(g, g.Now());
                rs.moveNext();
            }
        } catch (const std::exception&) {
            // The systems not reached get no line this hour.
        }
    }
    g.LastExtendedLog = now;
}
