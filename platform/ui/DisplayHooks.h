#pragma once
// What the headless part of the program reaches on the display through hooks: message
// boxes are drawn as dialogs and a skin's style sheet styles the application. A program
// with windows calls InstallDisplayHooks() once, after making its QApplication; it also
// installs the placement of windows (WindowPlacement.h) and the widths of the file chooser's
// size and type columns (FileChooserColumns.h).
#include "platform/MessageBox.h"

void InstallDisplayHooks();

// Draws one message box and returns the answer (OK = 1, Yes = 6, No = 7); without a
// QApplication no box is drawn and the default answer is returned.
int ShowMessageBox(QWidget* parent, const QString& text, TMessageKind kind, const QString& caption);
// Draws one message box without waiting; onAnswer gets the answer when the user gives it.
void ShowNoticeBox(QWidget* parent, const QString& text, TMessageKind kind, const QString& caption,
                   TMessageAnswer onAnswer);
