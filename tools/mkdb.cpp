// telemond-mkdb: makes a new, usable database file. The program itself never
// creates one.
#include "store/DbError.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

// Exits with 0 on success or after help, 2 on bad arguments, and 1 when creation throws a DbError.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString path;
    // Without --version the file gets Schema::kCurrentVersion; --version accepts 2 up to this
    // constant.
    int version = Schema::kCurrentVersion;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // A trailing --version with no value fails this test and, since it starts with a dash,
        // reaches the usage error with exit 2.
        if (a == QLatin1String("--version") && i + 1 < args.size()) {
            bool ok = false;
            // Non-numeric text such as "--version x" leaves ok false, so the check below exits
            // with 2.
            version = args[++i].toInt(&ok);
            if (!ok || version < 2 || version > Schema::kCurrentVersion) {
                std::fprintf(stderr, "telemond-mkdb: --version takes 2, 3 or 4\n");
                return 2;
            }
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::printf("usage: telemond-mkdb PATH [--version 2|3|4]\n"
                        "Creates a new Telemond database file; an existing file is never overwritten.\n");
            return 0;
        } else if (path.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
            path = a;
        } else {
            std::fprintf(stderr, "usage: telemond-mkdb PATH [--version 2|3|4]\n");
            return 2;
        }
    }
    if (path.isEmpty()) {
        std::fprintf(stderr, "usage: telemond-mkdb PATH [--version 2|3|4]\n");
        return 2;
    }
    // Only DbError is caught here; its message goes to stderr.
    try {
        Schema::CreateDatabaseFile(path, version);
    } catch (const DbError& e) {
        std::fprintf(stderr, "telemond-mkdb: %s\n", e.what());
        return 1;
    }
    // Printed only after CreateDatabaseFile returns without throwing.
    std::printf("Created %s (version %d)\n", qPrintable(path), version);
    return 0;
}
