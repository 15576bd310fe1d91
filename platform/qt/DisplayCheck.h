#pragma once

#include <QByteArray>
#include <QString>

// Whether the window system that Qt is about to use can be reached, asked
// before QApplication exists: Qt aborts when it reaches none, and waits for
// ever on a display that accepts the connection and never answers. Each
// display is given a few seconds (kDisplayAnswerSeconds) to answer.
struct DisplayChoice {
    // What stands in the way of every display Qt would try, in a few lines
    // for the operator; empty when Qt may go ahead (a display answers, or a
    // platform is chosen that this cannot judge, such as offscreen).
    QString problem;
    // A display that Qt would try first and that cannot be used, passed over
    // for the next one; empty when none was.
    QString passedOver;
    // The platform Qt must be given (QT_QPA_PLATFORM) so that it does not try
    // the display passed over; empty: Qt's own choice.
    QByteArray platform;
};

inline constexpr int kDisplayAnswerSeconds = 5;

DisplayChoice ChooseDisplay();
