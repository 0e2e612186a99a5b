// Test entry point: a QApplication exists for every test so that timers, sockets,
// queued calls and widgets behave as they do in the program. A window that waits for the
// user, opened while a network event is handled, ends the test run.
#include "platform/ui/ModalGuard.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TModalGuard::Install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
