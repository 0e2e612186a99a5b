#pragma once
// The test communication server with the demo company and a main window of this process signed
// in to it as "demo": how the services' end-to-end tests begin. The server may be set up
// (policy, reply rules) before SignIn. The session is declared after the server, so it goes
// first.
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <gtest/gtest.h>

namespace clienttest {

struct TDemoSignIn {
    testserver::TestCommServer server{testserver::DemoCompany()};
    TMainSession session;

    // Starts the server and signs in; ready as for TMainSession::SignIn. A failure tells the
    // server's state.
    ::testing::AssertionResult SignIn(const std::function<bool()>& ready = {})
    {
        if (!server.start())
            return ::testing::AssertionFailure() << "the test server did not start";
        if (!session.SignIn(QStringLiteral("demo"), server.port(), ready))
            return ::testing::AssertionFailure() << server.dump().toStdString();
        return ::testing::AssertionSuccess();
    }

    // The customer tree holds its first group and takes input: the address book has loaded.
    bool CustomersListed() const
    {
        TUCGroupBar* bar = session.form->Bars.CustomerBar;
        return bar->FindGroupByID(QStringLiteral("1")) != nullptr && bar->isEnabled();
    }
};

} // namespace clienttest
