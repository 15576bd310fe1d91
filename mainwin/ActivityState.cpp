/*
 * Holds the current activity code and its caption, and emits captionChanged whenever SetProcess
 * finds a caption for the code.
 */
#include "mainwin/ActivityState.h"

ActivityState::ActivityState(const qint16& scanState, QObject* parent)
    : QObject(parent), m_scanState(scanState) {}

QString ActivityState::Caption(qint16 state) {
    static const char* const names[] = {"Idle", "Scan",   "Ping",   "HTTP",   "SMTP",
                                        "File", "Start",  "Update", "Test",   "Mail",
                                        "Page", "Notify", "Queue",  "Telnet", "Service"};
    if (state < 0 || state > 14) return {};
    return QString::fromLatin1(names[state]);
}

void ActivityState::SetProcess(qint16 state) {
    m_state = state;
    // The scan pass state is read through the reference at each call, so its owner must outlive
    // this object. Scan with a scan state of 0 shows ScanIdle.
    QString caption = (state == Scan && m_scanState == 0) ? QStringLiteral("ScanIdle") : Caption(state);
    if (caption.isEmpty()) return; // unknown activity: the label keeps its text
    m_caption = caption;
    emit captionChanged(m_caption);
}
