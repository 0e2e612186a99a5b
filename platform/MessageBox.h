#pragma once
// The program's message boxes: information boxes and Yes/No questions with fixed
// Chinese texts. Results follow the Windows values (Yes = 6, No = 7, OK = 1).
//
// Every box also writes its text to standard error. When the environment variable
// TAVIMO_AUTO_ANSWER holds a number, no box is shown and that number is the answer
// (used by scripted runs); tests can instead install a responder. The boxes themselves
// are drawn by the display part of the program (platform/ui), which installs a
// presenter; without one, every box gets its default answer (OK, or No to a question).
#include <QString>
#include <functional>

class QWidget;

constexpr int mrOk = 1;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

enum class TMessageKind { Information, Warning, Error, Question };

using TMessageResponder = std::function<int(TMessageKind kind, const QString& text)>;
using TMessagePresenter =
    std::function<int(QWidget* parent, const QString& text, TMessageKind kind, const QString& caption)>;

class TSkinMessage {
public:
    // Shows an information box (OK) or a question (Yes/No) and returns the answer.
    static int Show(QWidget* parent, const QString& text, TMessageKind kind = TMessageKind::Information,
                    const QString& caption = QStringLiteral("提示"));
    static void Info(const QString& text) { Show(nullptr, text); }
    static bool Ask(const QString& text) { return Show(nullptr, text, TMessageKind::Question) == mrYes; }

    // Installs a responder that answers instead of a box (nullptr removes it).
    static void SetResponder(TMessageResponder responder);
    // Installs what shows the boxes on the display (nullptr removes it).
    static void SetPresenter(TMessagePresenter presenter);
    static int DefaultAnswer(TMessageKind kind) { return kind == TMessageKind::Question ? mrNo : mrOk; }
};
