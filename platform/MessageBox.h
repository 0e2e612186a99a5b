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

class QCoreApplication;
class QWidget;

constexpr int mrOk = 1;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

enum class TMessageKind { Information, Warning, Error, Question };

using TMessageResponder = std::function<int(TMessageKind kind, const QString& text)>;
using TMessagePresenter =
    std::function<int(QWidget* parent, const QString& text, TMessageKind kind, const QString& caption)>;
// Receives the answer of a box shown without waiting.
using TMessageAnswer = std::function<void(int answer)>;
// Shows a box without waiting; the box calls onAnswer once when the user answers it.
using TNoticePresenter = std::function<void(QWidget* parent, const QString& text, TMessageKind kind,
                                            const QString& caption, TMessageAnswer onAnswer)>;

class TSkinMessage {
public:
    // Shows an information box (OK) or a question (Yes/No) and returns the answer.
    static int Show(QWidget* parent, const QString& text, TMessageKind kind = TMessageKind::Information,
                    const QString& caption = QStringLiteral("提示"));
    static void Info(const QString& text) { Show(nullptr, text); }
    static bool Ask(const QString& text) { return Show(nullptr, text, TMessageKind::Question) == mrYes; }

    // Shows a box without waiting (what a handler of a network event uses): onAnswer runs
    // later on the main thread with the answer (a responder's or the preset answer too,
    // never inside this call). Nothing waits for the user.
    static void Notify(QWidget* parent, const QString& text, TMessageKind kind = TMessageKind::Information,
                       const QString& caption = QStringLiteral("提示"), TMessageAnswer onAnswer = {});

    // Installs a responder that answers instead of a box (nullptr removes it).
    static void SetResponder(TMessageResponder responder);
    // Installs what shows the boxes on the display (nullptr removes it).
    static void SetPresenter(TMessagePresenter presenter);
    static void SetNoticePresenter(TNoticePresenter presenter);
    // Makes Show, called while a network event is handled (a box that waits would stop the
    // link), a fatal fault of the application `app` (test programs, debug builds); without
    // it such a call is only logged. The application holds the setting.
    static void FailWaitingWhileHandling(QCoreApplication& app);
    static int DefaultAnswer(TMessageKind kind) { return kind == TMessageKind::Question ? mrNo : mrOk; }
};
