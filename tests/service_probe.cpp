// Asks for the state of services on one machine and prints one line each:
// the outcome, then "running" or "not-running", the active and sub state.
// Used by the tests that run inside a network namespace of their own.
#include "platform/ServiceState.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: service_probe MACHINE BOUND_MS SERVICE...\n");
        return 2;
    }
    const QString machine = QString::fromLocal8Bit(argv[1]);
    const int bound = QByteArray(argv[2]).toInt();
    for (int i = 3; i < argc; ++i) {
        const ServiceState::Status st = ServiceState::Query(machine, QString::fromLocal8Bit(argv[i]), bound);
        static const char* const kOutcomes[] = {"unreachable", "not-found", "query-failed", "answered"};
        std::printf("%s %s %s %s\n", kOutcomes[int(st.outcome)], st.running ? "running" : "not-running",
                    qPrintable(st.activeState), qPrintable(st.subState));
    }
    return 0;
}
