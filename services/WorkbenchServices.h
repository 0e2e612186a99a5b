#pragma once
// What the services subsystem (messaging workbench, meetings, phone) offers the other
// subsystems. They reach its windows only through these calls.
class QWidget;

// Makes the phone window, owned by owner (a Qt parent), and returns it.
QWidget* CreateVoipWindow(QWidget* owner);
