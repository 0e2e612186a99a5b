#pragma once
// Window messages whose parameters are texts (a colleague id, a status text, a skin
// colour, lists of ids). The texts travel in a TMessageTexts record that the receiver
// takes; wParam stays 0 and lParam keeps its number where the message has one
// (WM_PICTURE_CHANGED: 1 the picture was removed, 0 reload it).
#include "platform/WindowMessages.h"

#include <QString>
#include <memory>

struct TMessageTexts {
    QString WParamText;
    QString LParamText;
};

// Delivers at once; returns the receiver's result (0 when the window is gone).
LPARAM SendTextMessage(HWND window, unsigned msg, const QString& wText, const QString& lText = {},
                       LPARAM lParam = 0);
// Queues the message; false when the window is gone.
bool PostTextMessage(HWND window, unsigned msg, const QString& wText, const QString& lText = {},
                     LPARAM lParam = 0);

// The texts of a received message (empty texts when it carried none).
TMessageTexts TakeMessageTexts(TWindowMessageEvent& message);
