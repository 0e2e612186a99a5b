#pragma once
// The update and add-in programs lie beside the main program and run as processes of
// their own; the main program never waits for them.
#include <QString>

// Starts "update" with exactly one argument, the address of the update file list.
bool StartUpdateProgram(const QString& listAddress);
// Starts "addin" without arguments.
bool StartAddinProgram();
