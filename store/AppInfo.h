#pragma once

#include <QString>

// The program title: window captions, message-box titles and the name of the
// program's section in the per-user settings store.
inline QString ProgramTitle() {
    return QStringLiteral("Telemond");
}

// The maker's notice closing the HTML pages and the update e-mail, worded once.
inline QString CopyrightNotice() {
    return QStringLiteral("Copyright (C) The Telemond developers");
}

// "1.2.1".
inline QString VersionNumber() {
    return QStringLiteral("%1.%2.%3")
        .arg(TELEMOND_VERSION_MAJOR)
        .arg(TELEMOND_VERSION_MINOR)
        .arg(TELEMOND_VERSION_PATCH);
}

// "Version 1.2.1": the line the splash window, the status bar and the About box show.
inline QString VersionText() {
    return QStringLiteral("Version ") + VersionNumber();
}
