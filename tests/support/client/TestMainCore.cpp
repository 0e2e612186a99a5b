// Test entry point for headless code (platform without its display part, core): a
// QCoreApplication exists for every test so that timers, sockets and queued calls behave
// as they do in the program, and nothing here can draw a window. A message box that waits,
// opened while a network event is handled, ends the test run.
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TSkinMessage::FailWaitingWhileHandling(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
