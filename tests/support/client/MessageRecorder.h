#pragma once
// Records the text of every message box shown while it lives, and answers each with the
// box's default (Question: No, else OK). Made before the code under test runs, gone after.
#include "platform/MessageBox.h"

#include <QStringList>

namespace clienttest {

struct TMessageRecorder {
    QStringList texts;

    TMessageRecorder()
    {
        TSkinMessage::SetResponder([this](TMessageKind kind, const QString& text) {
            texts << text;
            return TSkinMessage::DefaultAnswer(kind);
        });
    }
    ~TMessageRecorder() { TSkinMessage::SetResponder(nullptr); }
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;
};

} // namespace clienttest
