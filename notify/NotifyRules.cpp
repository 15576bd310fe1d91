#include "notify/NotifyRules.h"

#include "mainwin/MainView.h"
#include "notify/MailQueue.h"
#include "notify/NotifyFiles.h"
#include "notify/PageMgr.h"
#include "notify/UpdateMail.h"
#include "platform/Grid.h"
#include "platform/RegionalText.h"
#include "store/AppInfo.h"
#include "store/DbError.h"
#include "store/FieldRead.h"
#include "store/GlobalVars.h"
#include "store/TableCheck.h"
#include "store/TableCursor.h"

namespace {

// A field as text; Null reads as empty.
QString textOf(const TableCursor& rs, const QString& name) {
    return FieldRead::text(rs.field(name));
}

// An hour of a person's record. A person added and never confirmed in the
// personnel editor holds none; another program may have stored anything.
int hourOf(const TableCursor& rs, const QString& name) {
    const QVariant v = rs.field(name);
    if (v.isNull()) throw DbError(QStringLiteral("no notification hours stored"));
    const auto hour = FieldRead::int16(v);
    if (!hour) throw DbError(QStringLiteral("%1 holds \"%2\", which is no hour").arg(name, v.toString()));
    return *hour;
}

} // namespace

void NotifyRules::BuildMessage(const QString& NewState) {
    const QString time = Regional::FormatHNN_AMPM(m_g.Now().time());
    const QString title = ProgramTitle();

    // Fields that hold nothing (or a missing record) read as empty.
    auto read = [this](const QString& name) -> QVariant {
        try {
            return m_g.rsEntity ? m_g.rsEntity->field(name) : QVariant();
        } catch (const DbError&) {
            return {};
        }
    };
    const QVariant numeric = read(QStringLiteral("NumericCode"));
    const QVariant type = read(QStringLiteral("CheckType"));
    m_g.NumericText = numeric.isValid() ? numeric.toString() : QString();

    QString kind, name, detail;
    switch (type.isValid() ? type.toInt() : -1) {
    case 4:
        m_g.MessageText = time + QLatin1Char(' ') + title + QStringLiteral(" Test");
        kind = QStringLiteral("Test"), name = title, detail = QStringLiteral("Sent");
        break;
    case 5:
        m_g.MessageText = QStringLiteral("Update");
        kind = QStringLiteral("Update"), name = title, detail = QStringLiteral("Sent");
        break;
    case 6:
        m_g.MessageText = title + QStringLiteral(" starting @ ") + time;
        kind = QStringLiteral("Start"), name = title, detail = QStringLiteral("Sent");
        break;
    default: {
        const QVariant entity = read(QStringLiteral("EntityName"));
        const QString entityName = entity.isValid() ? entity.toString() : QString();
        m_g.MessageText = QStringLiteral("System ") + entityName + QStringLiteral(": state changed to ") +
                          NewState + QStringLiteral(" @ ") + time;
        m_g.NumericText += NewState == QLatin1String("Up") ? QStringLiteral("*11") : QStringLiteral("*00");
        kind = QStringLiteral("State"), name = entityName, detail = NewState;
        break;
    }
    }
    BuildSMS();
    if (m_g.settings.LogEnabled && m_hooks.WriteLogEntry) m_hooks.WriteLogEntry(kind, name, detail);
}

void NotifyRules::BuildSMS() {
    m_g.SMSText = m_g.MessageText;
}

void NotifyRules::NotifyPersonnel() {
    bool windowOpen = false;
    m_g.ShowMessage(m_g.MessageText);

    // A failure in reading the system or its list ends the work here; the tail
    // below always runs. A missing database, system or list is no failure.
    TableCursor* rs = m_g.rsEntity.get();
    try {
        if (rs) rs->seek(QStringLiteral("="), m_g.CurrentScanID);
        if (rs && !rs->noMatch()) {
            const QVariant notifyField = rs->field(QStringLiteral("NotifyID"));
            const int notifyID = notifyField.isValid() ? notifyField.toInt() : 0;
            if (notifyID != 0) {
                if (FieldRead::isTrue(rs->field(QStringLiteral("TheseHours")))) {
                    const QVariant starting = rs->field(QStringLiteral("Starting"));
                    const QVariant ending = rs->field(QStringLiteral("Ending"));
                    // A window without both ends never opens.
                    windowOpen = starting.isValid() && ending.isValid() &&
                                 WithinHours(starting.toInt(), ending.toInt(), m_g.Now().time().hour());
                    if (!windowOpen)
                        m_g.ShowMessage(textOf(*rs, QStringLiteral("EntityName")) +
                                        QStringLiteral(" - Not in notification period for system."));
                } else {
                    windowOpen = true;
                }
            }
            if (windowOpen && m_g.rsNotify && m_g.rsNotifyMap) {
                const bool override = FieldRead::isTrue(rs->field(QStringLiteral("NotifyOverride")));
                m_g.rsNotify->seek(QStringLiteral("="), notifyID);
                if (!m_g.rsNotify->noMatch()) walkMembers(notifyID, override);
            }
        }
    } catch (const std::exception& e) {
        m_g.ShowMessage(
            QStringLiteral("Unable to notify for system %1: %2").arg(m_g.CurrentScanID).arg(ErrorText(e)));
    }

    if (m_view) m_view->grdInfo().setHighLight(0);
    m_g.SetProcess(windowOpen ? 12 : 1);
    if (m_hooks.StopCheckingEntity) m_hooks.StopCheckingEntity();
    if (m_hooks.HTMLStatusUpdate) m_hooks.HTMLStatusUpdate();
}

void NotifyRules::walkMembers(int notifyID, bool override) {
    TableCursor& map = *m_g.rsNotifyMap;
    // One member that cannot be read is passed over, and so is a row without
    // a list: the field allows Null. The walk itself ends at a failure to
    // read, and at damage: a damaged page reads as rows of Nulls and zeros,
    // which SQLite does not always notice while reading. Such a row (no list,
    // or a key not above the one before) is damage only where SQLite's own
    // check of the table says so; asked once per walk, as it reads the table.
    try {
        const int iList = map.fieldIndex(QStringLiteral("NotifyID"));
        const int iPerson = map.fieldIndex(QStringLiteral("PersonID"));
        try {
            map.moveFirst();
        } catch (const DbError& e) {
            if (e.fileFault()) throw;
            return; // no membership at all
        }
        qint64 keyBefore = 0;
        bool checked = false;
        for (; !map.eof(); map.moveNext()) {
            const QVariant list = map.field(iList);
            const bool inOrder = map.currentKey() > keyBefore;
            if ((list.isNull() || !inOrder) && !checked) {
                checked = true;
                if (TableDamaged(map.database(), map.tableName())) throw map.damaged();
            }
            if (!inOrder) continue;
            keyBefore = map.currentKey();
            if (list.isNull() || list.toInt() != notifyID) continue;
            QVariant person;
            try {
                person = map.field(iPerson);
                const auto key = FieldRead::int16(person);
                if (!key) {
                    passOver(person.isNull() ? QStringLiteral("a member of list %1").arg(notifyID)
                                             : QStringLiteral("person \"%1\"").arg(person.toString()),
                             QStringLiteral("no valid person key"));
                    continue;
                }
                NotifyPerson(*key, override);
            } catch (const std::exception& e) {
                passOver(person.isNull() ? QStringLiteral("a member of list %1").arg(notifyID)
                                         : QStringLiteral("person %1").arg(person.toString()),
                         ErrorText(e));
            }
        }
    } catch (const std::exception& e) {
        m_g.ShowMessage(QStringLiteral("Unable to read the members of notification list %1: %2")
                            .arg(notifyID)
                            .arg(ErrorText(e)));
    }
}

void NotifyRules::passOver(const QString& who, const QString& why) {
    m_g.ShowMessage(QStringLiteral("Not notifying ") + who + QStringLiteral(" - ") + why +
                    (why.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")));
}

void NotifyRules::NotifyPerson(qint16 PersonID, bool Override) {
    if (!m_g.rsPersons) return;
    TableCursor& rs = *m_g.rsPersons;
    QString who = QStringLiteral("person %1").arg(PersonID);
    // A person whose record cannot be evaluated is passed over with a line
    // naming them; the walk goes on with the next member.
    try {
        rs.seek(QStringLiteral("="), PersonID);
        if (rs.noMatch()) return passOver(who, QStringLiteral("no such person"));
        const QString name = textOf(rs, QStringLiteral("PersonName"));
        if (!name.isEmpty()) who = name + QStringLiteral(" (") + who + QLatin1Char(')');
        const QVariant enabled = rs.field(QStringLiteral("Enabled"));
        if (enabled.isValid() && !enabled.toBool()) return;
        if (!Override) {
            const int start = hourOf(rs, QStringLiteral("StartHour"));
            const int end = hourOf(rs, QStringLiteral("EndHour"));
            if (!WithinHours(start, end, m_g.Now().time().hour())) {
                if (m_g.settings.DebugMode > 2)
                    m_g.ShowMessage(QStringLiteral("Not notifying ") + name +
                                    QStringLiteral(" - outside of hours."));
                return;
            }
        }
        if (m_g.settings.DebugMode > 2) m_g.ShowMessage(QStringLiteral("Notifying: ") + name);

        const QString email = textOf(rs, QStringLiteral("EMail"));
        if (!email.isEmpty()) {
            if (m_g.MessageText == QLatin1String("Update"))
                m_update.SendUpdateMessage(email);
            else
                m_mail.SendEMail(email, m_g.MessageText, QString());
        }
        const QString alpha = textOf(rs, QStringLiteral("AlphaService"));
        if (!alpha.isEmpty())
            m_pages.WriteAlphaPage(alpha, textOf(rs, QStringLiteral("AlphaPIN")), m_g.MessageText);
        const QString numeric = textOf(rs, QStringLiteral("NumericService"));
        if (!numeric.isEmpty())
            m_pages.WriteNumericPage(numeric, textOf(rs, QStringLiteral("NumericPIN")), m_g.NumericText);
        const QVariant smsAddress = rs.field(QStringLiteral("SMSAddress"));
        const QVariant smsType = rs.field(QStringLiteral("SMSType"));
        if (smsAddress.isValid() && smsAddress.toString().size() > 5 && smsType.isValid())
            m_mail.SendSMSMessage(smsAddress.toString(), smsType.toString());
    } catch (const std::exception& e) {
        passOver(who, ErrorText(e));
    }
}
