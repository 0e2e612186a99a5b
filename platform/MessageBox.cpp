/*
 * Routes every message box through one chain: the text is logged to standard error, then an
 * installed responder answers, else a numeric auto-answer environment variable, else the installed
 * presenter, else the default answer. The three hooks are file-scope globals set by the Set
 * functions. Notify follows the same chain but never blocks, and delivers every answer not given
 * by the notice presenter through a queued call.
 */
#include "platform/MessageBox.h"

#include "platform/NetworkEvent.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QVariant>
#include <cstdio>

namespace {
TMessageResponder g_responder;
TMessagePresenter g_presenter;
TNoticePresenter g_noticePresenter;
// The property of the application that makes a waiting box inside a network event's
// handler fatal.
constexpr char WaitingIsFatal[] = "tavimoWaitingBoxIsFatal";

void logText(const QString& text)
{
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// The answer of a box that was not shown, delivered after the caller returned.
void answerLater(TMessageAnswer onAnswer, int answer)
{
    if (!onAnswer)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to queue on, so the answer is given at
    // once, inside the caller.
    if (!app) {
        onAnswer(answer);
        return;
    }
    // Queued on the application object, so onAnswer runs from its thread's event loop after Notify
    // has returned.
    QMetaObject::invokeMethod(
        app, [onAnswer = std::move(onAnswer), answer] { onAnswer(answer); }, Qt::QueuedConnection);
}
} // namespace

void TSkinMessage::SetResponder(TMessageResponder responder)
{
    g_responder = std::move(responder);
}

void TSkinMessage::SetPresenter(TMessagePresenter presenter)
{
    g_presenter = std::move(presenter);
}

void TSkinMessage::SetNoticePresenter(TNoticePresenter presenter)
{
    g_noticePresenter = std::move(presenter);
}

void TSkinMessage::FailWaitingWhileHandling(QCoreApplication& app)
{
    app.setProperty(WaitingIsFatal, true);
}

int TSkinMessage::Show(QWidget* parent, const QString& text, TMessageKind kind, const QString& caption)
{
    // Inside a network event's handler this is fatal once FailWaitingWhileHandling set the
    // property; otherwise it is only logged and the box is still handled as usual.
    if (networkevent::Handling()) {
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && app->property(WaitingIsFatal).toBool())
            qFatal("a window waiting for the user opened while a network event was handled: %s",
                   qUtf8Printable(caption + QStringLiteral(": ") + text));
        else
            std::fprintf(stderr, "a waiting message box while a network event is handled\n");
    }
    logText(text);
    if (g_responder)
        return g_responder(kind, text);
    bool ok = false;
    // ok becomes true only when the variable parses as an integer, so an unset or non-numeric
    // value falls through to the presenter.
    const int preset = qEnvironmentVariableIntValue("TAVIMO_AUTO_ANSWER", &ok);
    if (ok)
        return preset;
    if (g_presenter)
        return g_presenter(parent, text, kind, caption);
    return DefaultAnswer(kind);
}

void TSkinMessage::Notify(QWidget* parent, const QString& text, TMessageKind kind, const QString& caption,
                          TMessageAnswer onAnswer)
{
    logText(text);
    if (g_responder) {
        // The responder is called here and now, but its answer still reaches onAnswer only later.
        answerLater(std::move(onAnswer), g_responder(kind, text));
        return;
    }
    bool ok = false;
    const int preset = qEnvironmentVariableIntValue("TAVIMO_AUTO_ANSWER", &ok);
    if (ok) {
        answerLater(std::move(onAnswer), preset);
        return;
    }
    if (g_noticePresenter) {
        // The notice presenter takes onAnswer and calls it itself when the user answers.
        g_noticePresenter(parent, text, kind, caption, std::move(onAnswer));
        return;
    }
    answerLater(std::move(onAnswer), DefaultAnswer(kind));
}
