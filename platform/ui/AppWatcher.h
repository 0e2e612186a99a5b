#pragma once
// A watcher of the whole program: a QObject of class W whose event filter sees every event of the
// application. InstallOnApplication puts one on the application, made as its child: none without
// an application, and never a second one.
#include <QCoreApplication>

template <class W> void InstallOnApplication()
{
    auto* app = QCoreApplication::instance();
    if (!app || app->findChild<W*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new W(app));
}
