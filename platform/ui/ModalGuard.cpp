/*
 * Installs one application-wide filter that ends the program with qFatal when a modal top-level
 * window is shown while networkevent::Handling() reports a network event in progress.
 */
#include "platform/ui/ModalGuard.h"

#include "platform/MessageBox.h"
#include "platform/NetworkEvent.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {
[[noreturn]] void fail(const QString& what)
{
    qFatal("a window waiting for the user opened while a network event was handled: %s",
           qUtf8Printable(what));
}
} // namespace

void TModalGuard::Install()
{
    // Function-static, so only the first call made while an application exists installs the guard.
    static TModalGuard* guard = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (guard || !app)
        return;
    guard = new TModalGuard(app);
    app->installEventFilter(guard);
    TSkinMessage::FailWaitingWhileHandling(*app);
}

bool TModalGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && networkevent::Handling()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Non-modal windows and child widgets pass. The fatal message names the window by its
        // title, or by its class when the title is empty.
        if (widget && widget->isWindow() && widget->windowModality() != Qt::NonModal)
            fail(widget->windowTitle().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                 : widget->windowTitle());
    }
    return QObject::eventFilter(watched, event);
}
