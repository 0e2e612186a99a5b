/*
 * Default answers for TAsk: Qt's standard open-file and save-file dialogs and a plain exec of the
 * dialog. Each can be reassigned before use.
 */
#include "services/mms/MmsAsk.h"

#include <QDialog>
#include <QFileDialog>

namespace mms {

std::function<QString(QWidget*, const QString&, const QString&, const QString&)> TAsk::OpenFile =
    [](QWidget* owner, const QString& caption, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, caption, folder, filter);
    };

std::function<QString(QWidget*, const QString&, const QString&, const QString&)> TAsk::SaveFile =
    [](QWidget* owner, const QString& caption, const QString& folder, const QString& filter) {
        return QFileDialog::getSaveFileName(owner, caption, folder, filter);
    };

// exec blocks until the dialog closes and returns its result code.
std::function<int(QDialog&)> TAsk::Run = [](QDialog& dialog) { return dialog.exec(); };

} // namespace mms
