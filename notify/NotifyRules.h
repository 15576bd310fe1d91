#pragma once

#include <QString>
#include <functional>

class MailQueue;
class MainView;
class PageMgr;
class UpdateMail;
struct GlobalVars;

// Turns a recorded result into the notification texts (BuildMessage) and, at
// the next tick, hands them to the people on the system's list within the
// system's and each person's hours (NotifyPersonnel). One member that cannot
// be notified does not keep the others from being notified.
class NotifyRules final {
public:
    // Operations of other parts; a hook left empty does nothing.
    struct Hooks {
        std::function<void(const QString& kind, const QString& name, const QString& detail)> WriteLogEntry;
        std::function<void()> StopCheckingEntity;
        std::function<void()> HTMLStatusUpdate;
    };

    // view: the main window, for switching the grid's highlight off; may be null.
    NotifyRules(GlobalVars& g, MailQueue& mail, PageMgr& pages, UpdateMail& update, MainView* view = nullptr)
        : m_g(g), m_mail(mail), m_pages(pages), m_update(update), m_view(view) {}
    Hooks& hooks() { return m_hooks; }
    void setView(MainView* view) { m_view = view; }

    // Reads the current record of rsEntity.
    void BuildMessage(const QString& NewState);
    void BuildSMS();
    // The Notify step for the system CurrentScanID.
    void NotifyPersonnel();
    // A person whose record cannot be evaluated (no such person, no hours, a
    // value its field cannot take, a record that cannot be read) is passed
    // over with one line in the message log; never fails towards its caller.
    void NotifyPerson(qint16 PersonID, bool Override);

    // start <= hour <= end, both ends included, never wrapping past midnight.
    static bool WithinHours(int start, int end, int hour) { return start <= hour && hour <= end; }

private:
    // NotifyPerson for every member of the list, in the membership cursor's order.
    void walkMembers(int notifyID, bool override);
    void passOver(const QString& who, const QString& why);

    GlobalVars& m_g;
    MailQueue& m_mail;
    PageMgr& m_pages;
    UpdateMail& m_update;
    MainView* m_view;
    Hooks m_hooks;
};
