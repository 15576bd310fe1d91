// A stand-in for systemd's manager on the bus named by DBUS_SYSTEM_BUS_ADDRESS:
// it owns org.freedesktop.systemd1 and answers GetUnit, LoadUnit and the unit
// properties LoadState, ActiveState and SubState for a fixed set of units.
// Prints "ready" once it owns the name. With --silent it owns the name and
// never answers anything.
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// One row of the unit table: the name matched by exact text, and the three strings the property
// getter returns for LoadState, ActiveState and SubState.
struct Unit {
    const char* name;
    bool loaded; // GetUnit knows it; the others need LoadUnit
    const char* loadState;
    const char* activeState;
    const char* subState;
};

// idle.service is the only row with loaded false, so GetUnit refuses it while LoadUnit returns its
// path; sealed.service is refused by name in property before this table is read.
constexpr Unit kUnits[] = {
    {"running.service", true, "loaded", "active", "running"},
    {"reloading.service", true, "loaded", "reloading", "reload"},
    {"stopped.service", true, "loaded", "inactive", "dead"},
    {"activating.service", true, "loaded", "activating", "start"},
    {"deactivating.service", true, "loaded", "deactivating", "stop-sigterm"},
    {"failed.service", true, "loaded", "failed", "failed"},
    {"masked.service", true, "masked", "inactive", "dead"},
    {"idle.service", false, "loaded", "inactive", "dead"},
    {"backup.timer", true, "loaded", "active", "waiting"},
    {"sealed.service", true, "loaded", "active", "running"}, // its properties are refused
};
// find returns this for any name outside the table, so an unknown unit reads not-found, inactive,
// dead; GetUnit answers NoSuchUnit for it, but LoadUnit still hands out a path.
constexpr Unit kMissing = {"", false, "not-found", "inactive", "dead"};
// replyPath encodes with this prefix and property decodes with it, so a path handed out always
// maps back to the same unit name.
constexpr const char* kUnitPrefix = "/org/freedesktop/systemd1/unit";

const Unit& find(const char* name) {
    for (const Unit& u : kUnits)
        if (std::strcmp(u.name, name) == 0) return u;
    return kMissing;
}

// sd_bus_path_encode escapes the name (its '.' included) into one path element; the string it
// allocates is freed once the reply is built, and any negative result becomes the handler's error.
int replyPath(sd_bus_message* m, const char* name) {
    char* path = nullptr;
    int r = sd_bus_path_encode(kUnitPrefix, name, &path);
    if (r < 0) return r;
    r = sd_bus_reply_method_return(m, "o", path);
    std::free(path);
    return r;
}

int unitLookup(sd_bus_message* m, sd_bus_error* error, bool load) {
    const char* name = nullptr;
    int r = sd_bus_message_read(m, "s", &name);
    if (r < 0) return r;
    // A positive return with no reply built ends the handler without answering, so the caller
    // waits until its own timeout.
    if (std::strcmp(name, "hang.service") == 0) return 1; // never answered
    // The sleep blocks the single loop in main, so every other queued call waits too; the answer
    // then names running.service's path, not slow.service's.
    if (std::strcmp(name, "slow.service") == 0) {         // answered after a second
        ::sleep(1);
        name = "running.service";
    }
    if (std::strcmp(name, "hidden.service") == 0)
        return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "Access denied");
    // An unsuffixed name such as "sshd" gets InvalidArgs; "sshd.service" passes this check and
    // reaches the table, where it matches kMissing.
    if (std::strchr(name, '.') == nullptr)
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "Unit name %s is not valid.", name);
    const Unit& u = find(name);
    // Only GetUnit refuses unloaded entries; LoadUnit gives a path for them and for unknown names
    // alike.
    if (!load && !u.loaded)
        return sd_bus_error_setf(error, "org.freedesktop.systemd1.NoSuchUnit", "Unit %s not loaded.", name);
    return replyPath(m, name);
}

int GetUnit(sd_bus_message* m, void*, sd_bus_error* error) {
    return unitLookup(m, error, false);
}
int LoadUnit(sd_bus_message* m, void*, sd_bus_error* error) {
    return unitLookup(m, error, true);
}

// Reached through the fallback vtable for any path under kUnitPrefix; it decodes the unit name
// back out of the path.
int property(sd_bus*, const char* path, const char*, const char* property, sd_bus_message* reply, void*,
             sd_bus_error* error) {
    char* name = nullptr;
    int r = sd_bus_path_decode(path, kUnitPrefix, &name);
    // A return of 0 means the path is not under the prefix; it becomes -ENOENT so the lookup fails
    // instead of succeeding with no value.
    if (r <= 0) return r < 0 ? r : -ENOENT;
    const std::string unit = name;
    std::free(name);
    // Refused here rather than in unitLookup, so both methods still hand out its path and only
    // reading its states fails.
    if (unit == "sealed.service") return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "Access denied");
    const Unit& u = find(unit.c_str());
    // Any property other than LoadState or ActiveState yields SubState; kUnitVtable routes only
    // these three here.
    const char* value = std::strcmp(property, "LoadState") == 0     ? u.loadState
                        : std::strcmp(property, "ActiveState") == 0 ? u.activeState
                                                                    : u.subState;
    return sd_bus_message_append(reply, "s", value);
}

const sd_bus_vtable kManagerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetUnit", "s", "o", GetUnit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("LoadUnit", "s", "o", LoadUnit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kUnitVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("LoadState", "s", property, 0, 0),
    SD_BUS_PROPERTY("ActiveState", "s", property, 0, 0),
    SD_BUS_PROPERTY("SubState", "s", property, 0, 0),
    SD_BUS_VTABLE_END,
};

int fail(const char* what, int r) {
    std::fprintf(stderr, "fake_systemd: %s: %s\n", what, std::strerror(-r));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool silent = argc > 1 && std::strcmp(argv[1], "--silent") == 0;
    sd_bus* bus = nullptr;
    int r = sd_bus_open_system(&bus);
    if (r < 0) return fail("open", r);
    // In silent mode no objects are registered and sd_bus_process is never called, so calls to the
    // owned name are never read.
    if (!silent) {
        r = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/systemd1",
                                     "org.freedesktop.systemd1.Manager", kManagerVtable, nullptr);
        if (r < 0) return fail("manager object", r);
        r = sd_bus_add_fallback_vtable(bus, nullptr, kUnitPrefix, "org.freedesktop.systemd1.Unit",
                                       kUnitVtable, nullptr, nullptr);
        if (r < 0) return fail("unit objects", r);
    }
    r = sd_bus_request_name(bus, "org.freedesktop.systemd1", 0);
    if (r < 0) return fail("name", r);
    std::printf("ready\n");
    // Flushed at once because stdout to a pipe is block buffered and the reader waits for this
    // line.
    std::fflush(stdout);
    if (silent) {
        for (;;)
            pause();
    }
    // Process until nothing is left (r == 0), then block with no timeout until the connection has
    // more to read.
    for (;;) {
        r = sd_bus_process(bus, nullptr);
        if (r < 0) return fail("process", r);
        if (r > 0) continue;
        r = sd_bus_wait(bus, UINT64_MAX);
        if (r < 0) return fail("wait", r);
    }
}
