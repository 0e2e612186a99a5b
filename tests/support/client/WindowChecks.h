#pragma once
// Where a window stands on the screen, as a test checks it.
#include "platform/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace clienttest {

// Whether the window's frame stands in the centre of the primary screen's working area. The
// frame of a window not yet on the screen is estimated when it is placed: its title bar may
// make the window stand up to half a title bar lower than the frame reads afterwards.
inline ::testing::AssertionResult CentredOnScreen(const QWidget* window)
{
    if (!window || !window->isVisible())
        return ::testing::AssertionFailure() << "not shown";
    const QRect frame = window->geometry().marginsAdded(placement::FrameMarginsOf(window));
    const QPoint off = frame.center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    if (qAbs(off.x()) <= 2 && qAbs(off.y()) <= 16)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << window->windowTitle().toStdString() << " stands " << off.x() << ',' << off.y()
           << " off the centre, at " << frame.x() << ',' << frame.y();
}

} // namespace clienttest
