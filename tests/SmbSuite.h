#pragma once

#include "SmbServer.h"
#include "platform/FileOpen.h"

#include <gtest/gtest.h>

// One Samba server for a whole suite of tests, over the suite's own fixture;
// every test skips where no server can run here.
template <class Fixture> class SmbSuite : public Fixture {
protected:
    static void SetUpTestSuite() {
        server = new SmbServer;
        // A case may run in a process of its own: the first attempt of the
        // process loads libsmbclient, a cost outside the checks' time bounds.
        if (server->available())
            FileOpen::OpenForReading(QStringLiteral(R"(\\127.0.0.1\share\no-such-file)"));
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server->available()) GTEST_SKIP() << server->skipReason().toStdString();
        Fixture::SetUp();
    }
    static inline SmbServer* server = nullptr;
};
