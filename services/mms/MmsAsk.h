#pragma once
// What the MMS windows ask the user through the desktop's dialogs: a file to open or to
// save, and the running of a modal dialog. Each is replaceable, so that a test answers
// instead of the user.
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace mms {

struct TAsk {
    // A file to open (empty: none chosen). filter as QFileDialog takes it.
    static std::function<QString(QWidget* owner, const QString& caption, const QString& folder,
                                 const QString& filter)>
        OpenFile;
    // A file name to save under (empty: cancelled).
    static std::function<QString(QWidget* owner, const QString& caption, const QString& folder,
                                 const QString& filter)>
        SaveFile;
    // Runs a modal dialog and returns its result (QDialog::Accepted or Rejected).
    static std::function<int(QDialog& dialog)> Run;
};

} // namespace mms
