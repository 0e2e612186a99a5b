#include "mainwindow/w_main.h"

#include "core/WriteLog.h"
#include "platform/MainThread.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

Tform_main::Tform_main(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("form_main"));
    ExitProcess = [](int code) {
        std::fflush(nullptr);
        std::_Exit(code);
    };
    FormCreate();
}

Tform_main::~Tform_main() = default;

void Tform_main::FormCreate()
{
    setWindowTitle(QApplication::applicationDisplayName());
    resize(260, 560);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QApplication::applicationDisplayName(), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addStretch();
}

bool Tform_main::event(QEvent* event)
{
    if (DispatchWindowMessage(event, [](TWindowMessageEvent&) { return false; }))
        return true;
    return QWidget::event(event);
}

void Tform_main::closeEvent(QCloseEvent* event)
{
    // Closing ends the whole program at once: the network loops see the closing flag
    // and the process leaves with exit code 1.
    mainthread::SetShuttingDown(true);
    event->accept();
    ExitProcess(1);
}
