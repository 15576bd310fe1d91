#pragma once

#include "SmbServer.h"

#include <gtest/gtest.h>

// One Samba server for a whole suite of tests, over the suite's own fixture;
// every test skips where no server can run here.
template <class Fixture> class SmbSuite : public Fixture {
protected:
    static void SetUpTestSuite() { server = new SmbServer; }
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
