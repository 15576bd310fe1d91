/*
 * Writes the update e-mail as one spool file: header lines, a numbered line for each record of the
 * systems cursor, the numbered message log and a closing title line. SendUpdateMessage builds the
 * whole text in memory first and then hands it to NewQueueFile, which names the file from the mail
 * queue's spool path for its sequence number. The cursor's current record is bookmarked before the
 * walk and restored after it, also when an exception ends the walk. Every failure is reported by
 * one fixed message, and a spool file left behind is reported after it.
 */
#include "notify/UpdateMail.h"

#include "notify/MailQueue.h"
#include "notify/NotifyFiles.h"
#include "platform/RegionalText.h"
#include "store/AppInfo.h"
#include "store/DbError.h"
#include "store/GlobalVars.h"
#include "store/dbCode.h"

namespace {

// A stored value that is not a date (another program's text) is shown as it is.
QString nextCheckText(const QVariant& v) {
    // QVariant::typeId tells a stored date apart from other text; only a real QDateTime goes
    // through the regional format.
    return v.typeId() == QMetaType::QDateTime ? Regional::GeneralDate(v.toDateTime()) : v.toString();
}

} // namespace

QString UpdateMail::Separator() {
    return QString(78, QLatin1Char('-'));
}

void UpdateMail::SendUpdateMessage(const QString& address) {
    NotifyFiles::NewQueueFile f(m_g,
                                [this](qint32 seq) { return m_queue.spoolPath(MailQueue::spoolName(seq)); });
    const QDateTime now = m_g.Now();
    const QString when = Regional::GeneralDate(now);
    const QString title = ProgramTitle();
    const QString sep = Separator();

    QByteArray out;
    out.reserve(64 * 1024);
    auto line = [&out](const QString& s) {
        out += s.toUtf8();
        out += "\r\n";
    };

    // Nothing is built unless the queue file was created; then ok stays false and only the fixed
    // message is shown.
    bool ok = f.created();
    if (ok) {
        TableCursor* rs = m_g.rsEntity.get();
        QByteArray mark;
        bool haveMark = false;
        try {
            line(QStringLiteral("VERSION= 3.0"));
            line(QStringLiteral("TYPE= EMAIL"));
            line(QStringLiteral("TO=") + NotifyFiles::OneLine(address));
            line(QStringLiteral("SUBJECT=") + title + QStringLiteral(" Update @ ") + when);
            line(QStringLiteral("DATE=") + when);
            line(QString());
            line(title + QStringLiteral(" Status for ") + when);
            line(QStringLiteral("SYSTEM REPORT"));
            line(sep);

            if (!rs) throw DbError(QStringLiteral("No database is open."));
            // The bookmark is taken only when the cursor stands on a record, so an empty or ended
            // cursor is left where the walk ends.
            haveMark = rs->hasCurrent();
            if (haveMark) mark = rs->bookmark();
            rs->moveFirst();
            const int iName = rs->fieldIndex(QStringLiteral("EntityName"));
            const int iType = rs->fieldIndex(QStringLiteral("CheckType"));
            const int iDisabled = rs->fieldIndex(QStringLiteral("IsDisabled"));
            const int iState = rs->fieldIndex(QStringLiteral("CurrentState"));
            const int iNext = rs->fieldIndex(QStringLiteral("NextCheck"));
            // Numbers are two digits wide with zero padding: 3 gives "03. ", 12 gives "12. ".
            for (int n = 1; !rs->eof(); ++n) {
                const QVariant type = rs->field(iType);
                const QVariant disabled = rs->field(iDisabled);
                QString s = QStringLiteral("%1. ").arg(n, 2, 10, QLatin1Char('0')) +
                            rs->field(iName).toString() + QLatin1Char('(') +
                            CheckTypeName(type.isValid() ? type.toInt() : -1) + QStringLiteral(") status:");
                // Only an IsDisabled that is present and false shows the state; a null value
                // counts as disabled.
                if (disabled.isValid() && !disabled.toBool())
                    s += rs->field(iState).toString() + QStringLiteral(", Next check: ") +
                         nextCheckText(rs->field(iNext));
                else
                    s += QStringLiteral("disabled, Next check: disabled");
                line(s);
                rs->moveNext();
            }
            if (haveMark) rs->setBookmark(mark);
            // Cleared so a later exception, in the log part, does not restore the bookmark a
            // second time.
            haveMark = false;

            line(sep);
            line(QStringLiteral("STATUS MESSAGE LOG"));
            line(sep);
            const QStringList& messages = m_g.log.lines();
            for (qsizetype k = 0; k < messages.size(); ++k)
                line(QLatin1Char(' ') + QString::number(k + 1) + QStringLiteral(". ") + messages[k]);
            // The hook is optional; when set, it gets the row index of the last log line, size
            // minus one.
            if (!messages.isEmpty() && m_hooks.SelectMessageLine)
                m_hooks.SelectMessageLine(int(messages.size() - 1));
            line(sep);
            line(ProgramTitle() + QLatin1Char(' ') + VersionNumber() + QStringLiteral(" - ") +
                 CopyrightNotice());
        } catch (const std::exception&) {
            // The lines built before the exception are still written below, so the file holds a
            // partial report.
            ok = false;
            // The Notify step goes on reading the notified system.
            if (haveMark) {
                try {
                    rs->setBookmark(mark);
                } catch (const std::exception&) {
                }
            }
        }
        // What was built stays in the file, also after an error of the database; a
        // file that cannot be written whole is removed.
        if (!f.write(out)) ok = false;
    }
    if (!ok) m_g.ShowMessage(QStringLiteral("Unable to create spool file for update e-mail."));
    // Runs in every case, including when the file was never created.
    f.sayLeftBehindSpool(m_g);
}
