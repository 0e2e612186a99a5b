#pragma once
// Makes a window that waits for the user, opened while a network event is handled, a
// fatal fault: the link would stop until the user answers. The test entry points and
// debug builds of the program install it once, after making the QApplication.
#include <QObject>

class TModalGuard : public QObject {
public:
    // Installs the guard on the application (once; later calls do nothing).
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
