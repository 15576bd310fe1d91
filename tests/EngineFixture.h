#pragma once

#include "FakeMainView.h"
#include "TestSupport.h"
#include "mainwin/StatusGrid.h"

#include "engine/ScanEngine.h"
#include "platform/IcmpEcho.h"

#include <gtest/gtest.h>

// A database, a fake main window over a real grid, and an engine whose hooks
// record what they are asked. The clock starts at 10:00:58.3 on 13 March 2026.
class EngineTest : public ::testing::Test {
protected:
    TempDb db;
    GlobalVars& g = *db.g;
    FakeMainView view;
    std::unique_ptr<ScanEngine> engine;
    QStringList built; // BuildMessage's states
    QStringList order; // the hooks in the order they ran
    int notifyCalls = 0, queueCalls = 0;

    void SetUp() override {
        db.clock.set(At(2026, 3, 13, 10, 0, 58).addMSecs(300));
        g.settings.FirstRun = false;
        g.LastHTMLUpdate = db.clock.now();
        g.ShowTime();
        ScanHooks h;
        h.BuildMessage = [this](const QString& s) { built << s; };
        // What the Notify step does to the pass: move it on.
        h.NotifyPersonnel = [this] {
            ++notifyCalls;
            order << QStringLiteral("notify");
            view.grid.setHighLight(0);
            g.SetProcess(ActivityState::Scan);
            engine->StopCheckingEntity();
        };
        h.ScanSystemQueue = [this] {
            ++queueCalls;
            order << QStringLiteral("queue");
            g.SetProcess(ActivityState::Scan);
        };
        h.HTMLStatusUpdate = [this] {
            order << QStringLiteral("html");
            g.LastHTMLUpdate = g.Now();
        };
        h.UpdateExtendedLogs = [this] { order << QStringLiteral("extlogs"); };
        h.HasAgent = [](qint16 type) { return type == 0; };
        engine = std::make_unique<ScanEngine>(g, view, h);
    }

    void open() {
        ASSERT_TRUE(db.open());
        g.ScanState = ScanWaiting;
        g.SetProcess(ActivityState::Scan);
        InitEntityGrid(view);
        FillEntityGrid(g, view);
    }

    void tick() {
        db.clock.advanceMSecs(900);
        engine->sysTimer_Timer();
    }

    // Ticks until the pass has ended (or the limit is reached).
    void runPass(int limit = 200) {
        while (g.ScanState == ScanWaiting && limit-- > 0)
            tick();
        while (g.ScanState != ScanWaiting && limit-- > 0)
            tick();
    }

    int add(QVariantMap fields) { return db.addEntity(fields); }

    QVariant field(int id, const QString& name) {
        g.rsEntity->seek(QStringLiteral("="), id);
        return g.rsEntity->field(name);
    }
    void setField(int id, const QString& name, const QVariant& v) {
        g.rsEntity->seek(QStringLiteral("="), id);
        g.rsEntity->edit();
        g.rsEntity->setField(name, v);
        g.rsEntity->update();
    }

    int logCount(const QString& part) const {
        int n = 0;
        for (const QString& l : g.log.lines())
            n += l.contains(part) ? 1 : 0;
        return n;
    }

    static bool echoAvailable() { return ICMP::Ping(QStringLiteral("127.0.0.1"), 1000) == ICMP::IP_SUCCESS; }
};

inline QVariantMap F(std::initializer_list<std::pair<const char*, QVariant>> l) {
    QVariantMap m;
    for (const auto& [k, v] : l)
        m.insert(QLatin1String(k), v);
    return m;
}
