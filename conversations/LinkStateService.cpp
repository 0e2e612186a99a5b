/*
 * Keeps the current connection state in one process-wide value and gives its display text. Each
 * change is pushed to every top-level chat window.
 */
#include "conversations/LinkStateService.h"

#include "conversations/TalkWindow.h"

#include <QApplication>

namespace {
int& state()
{
    // Starts as Up until SetLinkState is first called.
    static int current = linkstate::Up;
    return current;
}
} // namespace

QString LinkStateText(int value)
{
    switch (value) {
    case linkstate::Lost:
        return linkstate::LostText;
    case linkstate::Back:
        return linkstate::BackText;
    default:
        return {};
    }
}

int CurrentLinkState()
{
    return state();
}

void SetLinkState(int value)
{
    state() = value;
    // Only top-level widgets are visited, so a chat window embedded in another widget is not told.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TTalkWindow*>(w))
            window->ShowLinkState(value);
}
