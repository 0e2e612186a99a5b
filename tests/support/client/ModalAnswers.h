#pragma once
// Answers the modal windows the code under test opens (a file dialog, a chooser, a font or
// colour dialog, a cut of a picture), as a user would: the real window opens, and the test
// fills it and presses its buttons. Qt's own dialogs are the widget ones here: the offscreen
// platform of the tests has no native dialogs.
//
//   clienttest::TModalAnswers answers([&](QWidget* window) {
//       if (auto* files = qobject_cast<QFileDialog*>(window))
//           clienttest::AnswerFileDialog(files, {path});
//   });
//   button->click(); // opens the dialog; it is answered while its exec() runs
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace clienttest {

class TModalAnswers {
public:
    using TAnswer = std::function<void(QWidget* window)>;

    // While this lives, each modal window that becomes the active one is handed to `answer`
    // once, from the event loop, so that an answer may itself open windows that are answered
    // in turn. A dialog the answer leaves open is cancelled (rejected): a test never hangs on
    // a window it did not expect.
    explicit TModalAnswers(TAnswer answer) : m_answer(std::move(answer))
    {
        m_timer = std::make_unique<QTimer>();
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { Look(); });
        m_timer->start(20);
    }
    TModalAnswers(const TModalAnswers&) = delete;
    TModalAnswers& operator=(const TModalAnswers&) = delete;

    // How many windows were handed to the answer so far.
    int Count() const { return m_count; }

private:
    void Look()
    {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || !window->isVisible())
            return;
        for (const QPointer<QWidget>& open : std::as_const(m_handling))
            if (open == window)
                return;
        m_handling << window;
        QMetaObject::invokeMethod(
            m_timer.get(), [this, window = QPointer<QWidget>(window)] { Answer(window); },
            Qt::QueuedConnection);
    }
    void Answer(const QPointer<QWidget>& window)
    {
        if (window && window->isVisible()) {
            ++m_count;
            m_answer(window);
            if (auto* dialog = qobject_cast<QDialog*>(window.data()); dialog && dialog->isVisible())
                dialog->reject();
        }
        m_handling.removeAll(window);
        m_handling.removeAll(QPointer<QWidget>());
    }

    TAnswer m_answer;
    std::unique_ptr<QTimer> m_timer;
    QList<QPointer<QWidget>> m_handling;
    int m_count = 0;
};

// Answers a file dialog (open or save) with `paths` as a user types them: one file, or
// several of one folder where the dialog takes several. No path (or an empty one): the
// dialog is cancelled.
inline void AnswerFileDialog(QFileDialog* dialog, const QStringList& paths)
{
    if (paths.isEmpty() || paths.first().isEmpty()) {
        dialog->reject();
        return;
    }
    // The names go into the dialog's name box as typed (selectFile leaves a focused box as it
    // is): one file by its whole path (its folder may not exist yet), several by their names
    // in the folder of the first.
    auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!nameBox) {
        dialog->reject();
        return;
    }
    dialog->setDirectory(QFileInfo(paths.first()).absolutePath());
    if (paths.size() == 1) {
        nameBox->setText(QFileInfo(paths.first()).absoluteFilePath());
    } else {
        QStringList names;
        for (const QString& path : paths)
            names << u'"' + QFileInfo(path).fileName() + u'"';
        nameBox->setText(names.join(u' '));
    }
    // QFileDialog::accept (protected there) checks the names as the dialog's own button does.
    static_cast<QDialog*>(dialog)->accept();
}

} // namespace clienttest
