// The Service step: the state of a service, asked inside the tick.
#include "engine/ScanEngine.h"

#include "mainwin/MainView.h"
#include "platform/Grid.h"
#include "platform/ServiceState.h"
#include "platform/StopSignals.h"
#include "platform/TrimBlanks.h"
#include "store/FieldRead.h"
#include "store/GlobalVars.h"

// Reads CheckData as \\machine\service, asks for that service's state within kServiceBoundMs, and
// records Up, Down or ?.
void ScanEngine::ServiceIdle() {
    const QString up = QStringLiteral("Up"), down = QStringLiteral("Down"), unknown = QStringLiteral("?");
    // Here every service system records ?, and the warning shows only once, because
    // ServiceWarningShown stays set.
    if (!g.IsWindowsNT()) {
        if (!g.ServiceWarningShown) {
            g.ShowMessage(QStringLiteral("Service monitoring is unavailable in Windows 95/98"));
            g.ServiceWarningShown = true;
        }
        DoneCheckingEntity(unknown, false);
        return;
    }
    // When positionOnCurrent fails, it returns without recording anything for this system.
    if (!positionOnCurrent()) return;

    const QVariant data = m_fields.get(*g.rsEntity, EntityFields::CheckData);
    if (FieldRead::text(data).isEmpty()) {
        g.ShowMessage(QStringLiteral("Invalid service specification, '\\\\machine\\service' required."));
        DoneCheckingEntity(unknown, false);
        return;
    }
    const QString text = TrimBlanks(data.toString());
    if (!text.startsWith(QStringLiteral("\\\\"))) {
        g.ShowMessage(QStringLiteral("Invalid service specification: ") + text);
        g.ShowMessage(QStringLiteral("--- services names must start with '\\\\'"));
        DoneCheckingEntity(unknown, false);
        return;
    }
    const QString rest = TrimBlanks(text.mid(2));
    const qsizetype slash = rest.indexOf(u'\\');
    if (slash < 0) {
        g.ShowMessage(QStringLiteral("Invalid service specification: ") + rest);
        g.ShowMessage(QStringLiteral("--- service names should be of the form '\\\\machine\\service'"));
        DoneCheckingEntity(unknown, false);
        return;
    }
    const QString machine = TrimBlanks(rest.left(slash));
    const QString service = TrimBlanks(rest.mid(slash + 1));

    // Everything the query opens is closed when it returns.
    const unsigned stopsBefore = StopSignals::caught();
    const ServiceState::Status st = ServiceState::Query(machine, service, kServiceBoundMs);
    // A stop that reaches ssh too (a service manager signals every process of
    // the program's group) breaks the connection: that is not the machine's
    // answer. Nothing is recorded, so the system is due again at the next start.
    if (st.outcome == ServiceState::Outcome::ManagerUnreachable && StopSignals::caught() != stopsBefore) {
        // The caught count differs only if a stop signal arrived during the query. The pass then
        // moves on as after a quiet check, with no state written.
        g.ShowMessage(QStringLiteral("The stop cut short the service check of %1; no result is recorded.")
                          .arg(FieldRead::text(m_fields.get(*g.rsEntity, EntityFields::EntityName))));
        m_view.grdInfo().setHighLight(0);
        g.SetProcess(ActivityState::Scan);
        StopCheckingEntity();
        return;
    }
    // Each failed outcome records Down; only an answer reads the running flag.
    switch (st.outcome) {
    case ServiceState::Outcome::ManagerUnreachable:
        g.ShowMessage(QStringLiteral("Unable to access service database on ") + machine);
        DoneCheckingEntity(down, false);
        break;
    case ServiceState::Outcome::ServiceNotFound:
        g.ShowMessage(QStringLiteral("Unable to access service ") + service);
        DoneCheckingEntity(down, false);
        break;
    case ServiceState::Outcome::QueryFailed:
        g.ShowMessage(QStringLiteral("Unable to query service status for ") + service);
        DoneCheckingEntity(down, false);
        break;
    case ServiceState::Outcome::Answered:
        DoneCheckingEntity(st.running ? up : down, false);
        break;
    }
}
