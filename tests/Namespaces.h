#pragma once

#include <QString>
#include <gtest/gtest.h>

// What a test needs of the machine beyond a user's rights.
enum class Namespaces { Network = 1, Mount = 2, NetworkAndMount = 3 };

// Why this machine cannot give the test the namespaces it needs, empty when it
// can: without root; in a container that refuses them; in a chroot, where "/"
// is no mount point and a mount namespace cannot be made private. Found once
// per process by asking unshare, as the tests do.
QString NamespacesMissing(Namespaces needs);

// Skips the test with the reason, which ctest then lists and counts.
#define SKIP_WITHOUT_NAMESPACES(needs)                                                                       \
    if (const QString namespacesMissing_ = NamespacesMissing(needs); !namespacesMissing_.isEmpty())          \
    GTEST_SKIP() << namespacesMissing_.toStdString()
