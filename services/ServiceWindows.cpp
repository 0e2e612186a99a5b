/*
 * Makes the phone window as a hidden top-level window that shows only its caption.
 */
#include "services/ServiceWindows.h"

TForm_voip::TForm_voip(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setWindowTitle(QStringLiteral("网络电话"));
    hide();
}
