#pragma once
// The state of the link to the communication server as the user sees it: up, lost (the
// program is reconnecting) or back (just reconnected; shown a while, then up again). The
// main window sets it; its title and every open chat window say it, and a chat window
// keeps the typed text while the link is lost.
#include <QString>

namespace linkstate {
constexpr int Up = 0;
constexpr int Lost = 1;
constexpr int Back = 2;
inline const QString LostText = QStringLiteral("与服务器的连接已断开，正在重新连接…");
inline const QString BackText = QStringLiteral("已重新连接到服务器");
inline const QString NotSentText =
    QStringLiteral("与服务器的连接已断开，消息未发送（已保留在输入框中），连接恢复后请再发送");
} // namespace linkstate

// The text of a state (empty when up).
QString LinkStateText(int state);
int CurrentLinkState();
// Stores the state and shows it in every open chat window.
void SetLinkState(int state);
