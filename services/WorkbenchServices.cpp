/*
 * Gives the other subsystems a phone window without exposing its class.
 */
#include "services/WorkbenchServices.h"

#include "services/ServiceWindows.h"

QWidget* CreateVoipWindow(QWidget* owner)
{
    return new TForm_voip(owner);
}
