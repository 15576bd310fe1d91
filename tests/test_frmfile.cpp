/*
 * Tests the frmFile agent, which keeps trying to open the path in its entity's CheckData and
 * reports "Up" or "Down" through a callback. The FileAgent fixture adds one entity with CheckType
 * 3 and builds the window with the fake clock at a whole second. It stops Timer1 and drives ticks
 * by hand, advancing the clock by kTimerMs for each, so time limits are deterministic. An injected
 * OpenFn replaces the real opener where a test must control how long an attempt takes or watch the
 * timer during one. FileAgentSmb repeats the checks against a real share.
 */
#include "EngineFixture.h"
#include "SmbSuite.h"

#include "agents/AgentWindows.h"
#include "agents/frmFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class FileAgent : public EngineTest {
protected:
    // Every string the agent passes to its report callback, in order; the tests expect at most
    // one.
    QStringList reports;
    QTemporaryDir dir;
    // Id of the entity added in SetUp; each load overwrites its CheckData.
    int id = 0;

    void SetUp() override {
        EngineTest::SetUp();
        id = add(F({{"EntityName", "Share"}, {"CheckType", 3}, {"CheckData", ""}}));
        open();
    }
    // Loads at a whole second, so that StartTime is the load itself.
    std::unique_ptr<frmFile> load(const QString& path, frmFile::OpenFn open = {}) {
        db.clock.set(At(2026, 3, 13, 10, 5, 0));
        setField(id, QStringLiteral("CheckData"), path);
        // Positions the entity recordset on this entity before the window is built from g.
        g.rsEntity->seek(QStringLiteral("="), id);
        auto f = std::make_unique<frmFile>(
            g, [this](const QString& r) { reports << r; }, nullptr, std::move(open));
        // Stopping the real timer keeps the event loop from ticking the agent on top of fire.
        timer(*f)->stop(); // the test ticks
        return f;
    }
    // One tick of Timer1, 250 ms after the one before.
    void fire(frmFile& f) {
        db.clock.advanceMSecs(frmFile::kTimerMs);
        // Invoked by name through the meta-object system, so Timer1_Timer must remain an invokable
        // slot.
        QMetaObject::invokeMethod(&f, "Timer1_Timer");
    }
    // Ticks until the agent reports; the number of ticks.
    int runToReport(frmFile& f, int limit = 100) {
        int ticks = 0;
        // limit ends the loop if the agent never reports, so a silent agent fails the expectations
        // instead of hanging the test.
        while (reports.isEmpty() && ticks < limit) {
            fire(f);
            ++ticks;
        }
        return ticks;
    }
    static QTimer* timer(frmFile& f) { return f.findChild<QTimer*>(QStringLiteral("Timer1")); }
    static QString text(frmFile& f, const char* name) {
        // Falls back to a QLineEdit when no label carries the name, as for txtURL.
        if (auto* l = f.findChild<QLabel*>(QLatin1String(name))) return l->text();
        return f.findChild<QLineEdit*>(QLatin1String(name))->text();
    }
    QString makeFile(const QString& name) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        return file.fileName();
    }
};

// The timeout is 5 seconds and no attempt runs during the load. The first tick opens the file and
// reports "Up" once; later ticks neither report nor attempt again.
TEST_F(FileAgent, AReadableFileIsUpAtTheFirstTick) {
    const QString path = makeFile(QStringLiteral("status.txt"));
    auto f = load(path);
    EXPECT_EQ(f->objectName(), QStringLiteral("frmFile"));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Testing System Status (File)"));
    EXPECT_EQ(text(*f, "Label2"), QStringLiteral("File:"));
    EXPECT_EQ(text(*f, "txtURL"), path);
    EXPECT_EQ(text(*f, "txtMessage"), QStringLiteral("Sending request to Share"));
    EXPECT_EQ(f->TimeoutSec(), 5);
    EXPECT_EQ(f->Attempts(), 0); // none during the load
    fire(*f);
    EXPECT_EQ(reports, QStringList{QStringLiteral("Up")});
    EXPECT_EQ(f->Attempts(), 1);
    fire(*f); // reported once; nothing further
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(f->Attempts(), 1);
}

// Eight ticks of 250 ms make the "2 seconds" shown in lblTime. The file appears before the ninth
// tick, so Attempts is 9. lblResponse keeps the last failure text because success does not
// overwrite it.
TEST_F(FileAgent, AFileCreatedPartWayIsUpAtTheNextTick) {
    const QString path = dir.filePath(QStringLiteral("late.txt"));
    auto f = load(path);
    for (int i = 0; i < 8; ++i) // two seconds
        fire(*f);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(text(*f, "lblResponse"), QStringLiteral("No such file or directory"));
    EXPECT_EQ(text(*f, "lblTime"), QStringLiteral("2 seconds"));
    makeFile(QStringLiteral("late.txt"));
    fire(*f);
    EXPECT_EQ(reports, QStringList{QStringLiteral("Up")});
    EXPECT_EQ(f->Attempts(), 9);
    EXPECT_EQ(text(*f, "lblResponse"), QStringLiteral("No such file or directory"));
}

TEST_F(FileAgent, APathThatNeverOpensIsDownAfterTheLimit) {
    const struct {
        QString path;
        const char* failure;
    } cases[] = {
        {dir.path(), "Is a directory"},
        {dir.filePath(QStringLiteral("missing.txt")), "No such file or directory"},
        {QString(), "No such file or directory"},
        {QStringLiteral(R"(\\server\\file.txt)"), "No share name in UNC path"},
    };
    for (const auto& c : cases) {
        reports.clear();
        auto f = load(c.path);
        const QDateTime loaded = db.clock.preciseNow();
        const int ticks = runToReport(*f);
        EXPECT_EQ(reports, QStringList{QStringLiteral("Down")}) << c.path.toStdString();
        EXPECT_EQ(f->Attempts(), 20) << c.path.toStdString();
        // With a 5 s limit and 250 ms ticks, attempts run on ticks 1 to 20, at 250 to 5000 ms past
        // the load. Tick 21, at 5250 ms, finds the limit passed before attempting and reports
        // "Down", so Attempts stays at 20.
        EXPECT_EQ(ticks, 21) << c.path.toStdString();
        EXPECT_EQ(loaded.msecsTo(db.clock.preciseNow()), 5250) << c.path.toStdString();
        EXPECT_EQ(text(*f, "lblResponse"), QLatin1String(c.failure)) << c.path.toStdString();
        EXPECT_EQ(logCount(QStringLiteral("File")), 0); // nothing is logged
    }
}

// The injected opener records whether Timer1 is running and moves the clock 7 s. The timer is off
// during the attempt and back on after it. The next tick, at 7.5 s past the load, reports "Down"
// without a second attempt and stops the timer.
TEST_F(FileAgent, Timer1StopsDuringAnAttemptAndTheLimitIsTestedOnlyBeforeOne) {
    // An attempt that takes longer than the whole limit, as on a share that
    // does not answer: "Down" at the first tick after it.
    QList<bool> timerRunning;
    // Declared before the lambda so the opener can reach the window's timer through the captured
    // reference once load has assigned it.
    std::unique_ptr<frmFile> f;
    f = load(QStringLiteral("slow"), [&](const QString& path) {
        EXPECT_EQ(path, QStringLiteral("slow"));
        timerRunning << timer(*f)->isActive();
        db.clock.advanceSecs(7);
        return FileOpen::Result{false, QStringLiteral("Connection timed out")};
    });
    timer(*f)->start();
    fire(*f);
    EXPECT_EQ(timerRunning, QList<bool>{false});
    EXPECT_TRUE(timer(*f)->isActive());
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(text(*f, "lblResponse"), QStringLiteral("Connection timed out"));
    fire(*f);
    EXPECT_EQ(reports, QStringList{QStringLiteral("Down")});
    EXPECT_EQ(f->Attempts(), 1);
    EXPECT_FALSE(timer(*f)->isActive());
}

// Runs a whole engine pass with AgentWindows wired into the view. Agent 3 is shown, and inside its
// done callback FileDone unloads it: the frame exists before FileDone and is gone after it. The
// entity ends "Up".
TEST_F(FileAgent, ShownModallyByTheFileStepAndUnloadedByFileDone) {
    setField(id, QStringLiteral("CheckData"), makeFile(QStringLiteral("up.txt")));
    QWidget owner;
    AgentWindows agents(g, &owner);
    view.onShowAgent = [&](qint16 type) { agents.showAgent(type); };
    view.onUnloadAgent = [&](qint16 type) { agents.unloadAgent(type); };
    engine->hooks().HasAgent = &AgentWindows::hasAgent;
    agents.setDone(3, [&](const QString& r) {
        EXPECT_NE(agents.frame(), nullptr);
        engine->FileDone(r);
        EXPECT_EQ(agents.frame(), nullptr);
    });
    runPass();
    EXPECT_EQ(view.shownAgents, (QList<qint16>{3}));
    EXPECT_EQ(view.unloadedAgents, (QList<qint16>{3}));
    EXPECT_EQ(field(id, QStringLiteral("CurrentState")).toString(), QStringLiteral("Up"));
}

// The agent against a real Samba server in a namespace of the test's own.
class FileAgentSmb : public SmbSuite<FileAgent> {
protected:
    void SetUp() override {
        SmbSuite::SetUp();
        // SmbSuite::SetUp may skip the test when no server could start; the share setup is then
        // left out.
        if (IsSkipped()) return;
        server->writeFile(QStringLiteral("status.txt"));
        server->makeDir(QStringLiteral("dir"));
    }
};

TEST_F(FileAgentSmb, AnExistingFileIsUpAtTheFirstTick) {
    auto f = load(QStringLiteral(R"(\\127.0.0.1\share\status.txt)"));
    fire(*f);
    EXPECT_EQ(reports, QStringList{QStringLiteral("Up")});
}

TEST_F(FileAgentSmb, MissingFileShareOrADirectoryIsDown) {
    const struct {
        const char* path;
        const char* failure;
    } cases[] = {
        {R"(\\127.0.0.1\share\missing.txt)", "No such file or directory"},
        {R"(\\127.0.0.1\noshare\status.txt)", "No such file or directory"},
        {R"(\\127.0.0.1\share\dir)", "Is a directory"},
    };
    for (const auto& c : cases) {
        reports.clear();
        auto f = load(QLatin1String(c.path));
        runToReport(*f);
        EXPECT_EQ(reports, QStringList{QStringLiteral("Down")}) << c.path;
        EXPECT_EQ(f->Attempts(), 20) << c.path;
        EXPECT_EQ(text(*f, "lblResponse"), QLatin1String(c.failure)) << c.path;
    }
}

TEST_F(FileAgentSmb, AServerThatDoesNotAnswerIsDownWithinTheBound) {
    // The program's clock moves with the real time the attempt takes.
    QElapsedTimer wall;
    wall.start();
    auto f = load(QStringLiteral(R"(\\%1\share\status.txt)").arg(QLatin1String(SmbServer::kDroppingAddress)),
                  [this](const QString& path) {
                      QElapsedTimer t;
                      t.start();
                      const FileOpen::Result r = FileOpen::OpenForReading(path);
                      db.clock.advanceMSecs(t.elapsed());
                      return r;
                  });
    runToReport(*f);
    EXPECT_EQ(reports, QStringList{QStringLiteral("Down")});
    EXPECT_EQ(f->Attempts(), 1);
    EXPECT_EQ(text(*f, "lblResponse"), QStringLiteral("Connection timed out"));
    EXPECT_LE(wall.elapsed(), FileOpen::kSmbTimeoutMs + 1000);
}

} // namespace
