#pragma once

#include <QString>
#include <functional>

class MailQueue;
struct GlobalVars;

// The update e-mail: a status report of every system and a copy of the message
// log, written as one spool file for one recipient.
class UpdateMail final {
public:
    struct Hooks {
        // Selects a line of the on-screen message list (the last one, after the report).
        std::function<void(int row)> SelectMessageLine;
    };

    UpdateMail(GlobalVars& g, const MailQueue& queue) : m_g(g), m_queue(queue) {}
    Hooks& hooks() { return m_hooks; }

    // Leaves the systems cursor on the record it stood on.
    void SendUpdateMessage(const QString& address);

    // 78 hyphen-minus characters.
    static QString Separator();

private:
    GlobalVars& m_g;
    const MailQueue& m_queue;
    Hooks m_hooks;
};
