#pragma once
// Connects the group conversations' colleague-directory hooks to the main window.
class Tform_main;

void WireColleagueDirectory(Tform_main& form);
