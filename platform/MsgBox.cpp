/*
 * Routes every modal box through one place: a test answer queued with setNextAnswer is handed back
 * without showing anything; otherwise the installed backend shows the box, or defaultAnswer is
 * returned when no backend is set. Every box is recorded in g_shown for tests to inspect.
 */
#include "platform/MsgBox.h"

namespace {
MsgBox::Backend* g_backend = nullptr;
std::deque<MsgBox::Answer> g_next;
std::deque<MsgBox::Shown> g_shown;
} // namespace

MsgBox::Answer MsgBox::show(const QString& text, const QString& title, Buttons buttons, Icon icon,
                            Answer defaultAnswer) {
    Shown box{text, title, buttons, icon};
    if (!g_next.empty()) {
        const Answer a = g_next.front();
        g_next.pop_front();
        g_shown.push_back(box);
        return a;
    }
    g_shown.push_back(box);
    // On this path the record is trimmed to its newest 100 boxes.
    if (g_shown.size() > 100) g_shown.pop_front();
    return g_backend ? g_backend->show(box, defaultAnswer) : defaultAnswer;
}

void MsgBox::setBackend(Backend* backend) {
    g_backend = backend;
}
void MsgBox::setNextAnswer(Answer a) {
    g_next.push_back(a);
}
const std::deque<MsgBox::Shown>& MsgBox::shown() {
    return g_shown;
}
void MsgBox::clearShown() {
    g_shown.clear();
}
