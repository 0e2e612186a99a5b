#pragma once
// Tests that need what a machine may lack (a tmpfs mount, Xvfb, network namespaces, pyftpdlib,
// microsocks, an IPv4 interface besides loopback) skip without it. With TAVIMO_REQUIRE_ALL=1
// (scripts/test.sh sets it under CI) such a test fails instead: a run that could test nothing
// of it is not green.
#include <QtGlobal>

#include <gtest/gtest.h>

namespace clienttest {

inline bool RequireAll()
{
    return qEnvironmentVariableIntValue("TAVIMO_REQUIRE_ALL") == 1;
}

} // namespace clienttest

// Ends the test for want of what: skipped, or failed when every capability is required.
#define TAVIMO_SKIP_WITHOUT(what)                                                                            \
    do {                                                                                                     \
        if (::clienttest::RequireAll())                                                                      \
            GTEST_FAIL() << (what) << " (TAVIMO_REQUIRE_ALL=1: this machine must offer it)";                 \
        GTEST_SKIP() << (what);                                                                              \
    } while (false)
