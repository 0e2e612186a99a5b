// Test entry point for headless code (platform without its display part, core): a
// QCoreApplication exists for every test so that timers, sockets and queued calls behave
// as they do in the program, and nothing here can draw a window.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
