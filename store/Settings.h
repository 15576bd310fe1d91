#pragma once

#include <QString>

// The program settings held in memory for the whole run, with their defaults.
struct Settings {
    bool FirstRun = true;
    QString DatabaseName; // default formed from the current directory when loading
    qint32 PingTimeout = 1000;
    QString PageDir = QStringLiteral("./");
    qint32 PingTries = 10;
    qint16 DebugMode = 0;
    QString MailFrom;
    QString SmartHost;
    bool LogEnabled = false;
    QString LogFile = QStringLiteral("DudOdazir.log");
    QString LogPath = QStringLiteral("./");
    bool HTMLEnabled = false;
    QString HTMLStatus = QStringLiteral("DudOdazir.html");
    QString HTMLLog = QStringLiteral("NetLog.html");
    QString HTMLHeader;
    QString HTMLFooter;
};
