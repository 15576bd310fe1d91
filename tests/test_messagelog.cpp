/*
 * Checks the scrolling message log and the activity caption. MessageLog takes its times from the
 * FakeClock it is given. A message line starts with the hour and minute. ShowTime adds a starred
 * banner with the date and the time to the second, and records that time as LastBanner. Once 201
 * lines are held, the next message empties the log, emits cleared once and starts the log again
 * with a banner. ActivityState reads the scan-state variable passed to it, but only SetProcess
 * recomputes its caption.
 */
#include "TestSupport.h"

#include "mainwin/ActivityState.h"
#include "mainwin/MessageLog.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(MessageLog, LineFormatsAndBanner) {
    const UsTexts us; // exact texts
    FakeClock clock(At(2026, 12, 13, 7, 3, 5));
    MessageLog log(clock);
    log.ShowMessage(QStringLiteral("Text"));
    log.ShowTime();
    EXPECT_EQ(log.lines(), QStringList({"07:03 Text", "********** 12/13/2026 7:03:05 AM **********"}));
    EXPECT_EQ(log.LastBanner(), clock.now());
}

TEST(MessageLog, ClearsAfter201LinesAndRestartsWithABanner) {
    const UsTexts us; // exact texts
    FakeClock clock(At(2026, 12, 13, 23, 17, 9));
    MessageLog log(clock);
    QSignalSpy cleared(&log, &MessageLog::cleared);
    for (int i = 0; i < 201; ++i)
        log.ShowMessage(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(log.lines().size(), 201);
    EXPECT_EQ(cleared.count(), 0);
    // The 202nd message no longer fits, so the log is emptied before it is added and the new
    // banner comes first.
    log.ShowMessage(QStringLiteral("next"));
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(log.lines(), QStringList({"********** 12/13/2026 11:17:09 PM **********", "23:17 next"}));
}

TEST(ActivityState, CaptionsAndScanIdle) {
    qint16 scanState = 0;
    ActivityState a(scanState);
    a.SetProcess(1);
    EXPECT_EQ(a.caption(), QStringLiteral("ScanIdle"));
    scanState = 2;
    EXPECT_EQ(a.caption(), QStringLiteral("ScanIdle")); // the label changes only through SetProcess
    a.SetProcess(1);
    EXPECT_EQ(a.caption(), QStringLiteral("Scan"));
    a.SetProcess(10);
    EXPECT_EQ(a.caption(), QStringLiteral("Page"));
    // 15 is past the last named caption: ProcessState keeps 15 while the caption stays at Page.
    a.SetProcess(15);
    EXPECT_EQ(a.ProcessState(), 15);
    EXPECT_EQ(a.caption(), QStringLiteral("Page"));
    const char* captions[] = {"Idle", "Scan", "Ping", "HTTP",   "SMTP",  "File",   "Start",  "Update",
                              "Test", "Mail", "Page", "Notify", "Queue", "Telnet", "Service"};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(ActivityState::Caption(qint16(i)), QString::fromLatin1(captions[i]));
}

} // namespace
