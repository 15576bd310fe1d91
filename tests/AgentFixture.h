#pragma once

#include "AgentPeers.h"
#include "EngineFixture.h"

#include "agents/AgentFrame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

// One system and an agent loaded for it; the test ticks the agent itself,
// moving the fake clock, while the peers answer in real time.
class AgentTest : public EngineTest {
protected:
    QStringList reports;
    QStringList responses; // lblResponse as it changed
    int id = 0;

    void SetUp() override {
        EngineTest::SetUp();
        id = add(F({{"EntityName", "Mail hub"}, {"CheckData", "127.0.0.1"}}));
        open();
    }

    template <class Agent> std::unique_ptr<Agent> load(const QString& target) {
        setField(id, QStringLiteral("CheckData"), target);
        g.rsEntity->seek(QStringLiteral("="), id);
        auto a = std::make_unique<Agent>(g, [this](const QString& r) { reports << r; });
        a->template findChild<QTimer*>(QStringLiteral("Timer1"))->stop(); // the test ticks
        QLabel* response = a->template findChild<QLabel*>(QStringLiteral("lblResponse"));
        watch(response);
        return a;
    }

    // Ticks the agent after moving the clock on by `ms`.
    void fire(AgentFrame& f, int ms = 250) {
        db.clock.advanceMSecs(ms);
        QMetaObject::invokeMethod(&f, "Timer1_Timer");
        poll();
    }
    // Lets the peers and the sockets talk until `done` or 5 s of real time.
    bool waitFor(const std::function<bool()>& done, int ms = 5000) {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            poll();
        }
        return done();
    }
    static QString text(AgentFrame& f, const char* name) {
        if (auto* l = f.findChild<QLabel*>(QLatin1String(name))) return l->text();
        return f.findChild<QLineEdit*>(QLatin1String(name))->text();
    }

private:
    QPointer<QLabel> m_response;
    void watch(QLabel* l) {
        m_response = l;
        responses.clear();
        poll();
    }
    // QLabel has no change signal: the text is sampled after every event.
    void poll() {
        if (m_response && (responses.isEmpty() || responses.last() != m_response->text()))
            responses << m_response->text();
    }
};
