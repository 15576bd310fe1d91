#pragma once

#include <QString>

// The state of one service, as the service check needs it, from the service
// manager (systemd, over D-Bus) of this computer or, through SSH, of another.
//
// What callers rely on:
// - Query() blocks for at most boundMs in all, connecting included, and closes
//   everything it opened (the bus, and the ssh process of a remote bus) before
//   it returns, on every path.
// - The ssh of a remote bus runs in a session of its own: a signal to the
//   program's process group or terminal (Ctrl+C, a closed terminal) does not
//   reach it, and a stop signal caught meanwhile does not end the query.
// - The machine is tried first, then the service: a machine that cannot be
//   reached is reported as such whatever the service name.
// - A machine text that is not a plain host name or address is unreachable
//   without any process being started or anything being sent; a service name
//   that is not a plain unit name is not found, and is never sent.
namespace ServiceState {

enum class Outcome {
    ManagerUnreachable, // no bus, or the manager refused or did not answer in time
    ServiceNotFound,    // the manager does not know the unit, or would not name it
    QueryFailed,        // the unit's state could not be read
    Answered,           // the state was read: see running
};

struct Status {
    Outcome outcome = Outcome::ManagerUnreachable;
    bool running = false;
    QString activeState; // as the manager gave them, when answered
    QString subState;
};

// "", ".", "localhost" and this computer's host name mean the local system bus.
bool IsLocalMachine(const QString& machine);
// A host name or IP address, optionally after "user@"; never an ssh option.
bool IsValidMachine(const QString& machine);
// No "/", no control characters, no leading "-", not empty.
bool IsValidServiceName(const QString& service);
// The unit the service names: ".service" is added unless it ends in a unit type.
QString UnitName(const QString& service);

Status Query(const QString& machine, const QString& service, int boundMs);

} // namespace ServiceState
