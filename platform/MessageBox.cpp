#include "platform/MessageBox.h"

#include <cstdio>

namespace {
TMessageResponder g_responder;
TMessagePresenter g_presenter;
} // namespace

void TSkinMessage::SetResponder(TMessageResponder responder)
{
    g_responder = std::move(responder);
}

void TSkinMessage::SetPresenter(TMessagePresenter presenter)
{
    g_presenter = std::move(presenter);
}

int TSkinMessage::Show(QWidget* parent, const QString& text, TMessageKind kind, const QString& caption)
{
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
    if (g_responder)
        return g_responder(kind, text);
    bool ok = false;
    const int preset = qEnvironmentVariableIntValue("TAVIMO_AUTO_ANSWER", &ok);
    if (ok)
        return preset;
    if (g_presenter)
        return g_presenter(parent, text, kind, caption);
    return DefaultAnswer(kind);
}
