#pragma once

#include "notify/MailQueue.h"
#include "notify/NotifyRules.h"
#include "notify/PageMgr.h"
#include "notify/UpdateMail.h"
#include "platform/SmtpRelay.h"

// The notification parts wired to each other, for the main window to hold:
// the relay control simpleSMTP1, the mail queue, the page files, the update
// e-mail and the rules. The hooks of rules and update are left for the caller.
struct Notification final {
    explicit Notification(GlobalVars& g, MainView* view = nullptr)
        : queue(g, simpleSMTP1), pages(g), update(g, queue), rules(g, queue, pages, update, view) {}
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    kvSMTP simpleSMTP1;
    MailQueue queue;
    PageMgr pages;
    UpdateMail update;
    NotifyRules rules;
};
