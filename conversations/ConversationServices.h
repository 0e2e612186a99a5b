#pragma once
// What the conversations subsystem offers the other subsystems. They reach its windows
// only through these calls.
class QWidget;

// Makes the one emoticon picker every chat window shares, owned by owner, unless it
// exists already.
void CreateEmoticonPicker(QWidget* owner);

// Makes the chat windows' transfer panels the display of the file-transfer library.
void InstallTransferPanels();
