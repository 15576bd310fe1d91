#pragma once

#include <QString>
#include <deque>

// Modal message boxes go through here, so that tests can answer them: a queued
// answer is taken instead of showing anything, and the box is remembered.
class MsgBox {
public:
    enum Buttons { OkOnly, OkCancel, YesNo, YesNoCancel };
    enum Icon { NoIcon, Critical, Question, Exclamation, Information };
    enum Answer { Ok, Cancel, Yes, No };

    struct Shown {
        QString text;
        QString title;
        Buttons buttons = OkOnly;
        Icon icon = NoIcon;
    };

    // What actually shows a box; the Qt one is installed by the windows layer.
    class Backend {
    public:
        virtual ~Backend() = default;
        virtual Answer show(const Shown& box, Answer defaultAnswer) = 0;
    };

    static Answer show(const QString& text, const QString& title, Buttons buttons = OkOnly,
                       Icon icon = NoIcon, Answer defaultAnswer = Ok);
    static void setBackend(Backend* backend);

    // Test hooks.
    static void setNextAnswer(Answer a);
    static const std::deque<Shown>& shown();
    static void clearShown();
};
