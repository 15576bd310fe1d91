#include <QApplication>
#include <QLocale>
#include <cstring>
#include <gtest/gtest.h>

// Shared by every test program: a QApplication for window tests (offscreen),
// and US regional settings so texts compare exactly. TELEMOND_TEST_SYSTEM_LOCALE=1
// leaves the locale to the environment (LANG=C.UTF-8, as on a server); tests
// of exact texts then pin en_US themselves.
int main(int argc, char** argv) {
    // ctest asks each program for its list of cases: no application for that.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            ::testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    if (qEnvironmentVariableIntValue("TELEMOND_TEST_SYSTEM_LOCALE") == 0)
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
