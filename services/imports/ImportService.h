#pragma once
// What the main window and the SMS windows open for a customer import.
#include <QString>
#include <functional>

class QWidget;
class TQvDatabase;

struct TImportHooks {
    // The file the user picks (empty: cancelled). Default: a file dialog.
    std::function<QString(QWidget* parent, const QString& title, const QString& filter, int* filterIndex)>
        ChooseFile;
    // The folder the user picks (empty: cancelled). Default: a folder dialog.
    std::function<QString(QWidget* parent, const QString& title)> ChooseFolder;
    // Shows a folder to the user. Default: the desktop's file manager.
    std::function<void(const QString& folder)> OpenFolder;
    static TImportHooks& Get();
};

// The import start dialog "客户资料导入" (a new one each time, freed when closed). reload runs
// after an import wrote to the address book.
QWidget* OpenCustomerImport(QWidget* owner, TQvDatabase& db, const QString& connection,
                            std::function<void()> reload);
// The import report "客户资料导入" run at once on one file (a workbook dropped on the SMS
// workbench); reload runs when rows were written.
QWidget* OpenCustomerFileImport(QWidget* owner, TQvDatabase& db, const QString& connection,
                                const QString& fileName, std::function<void()> reload);
// "Pelgram数据导入" (a new window each time, freed when closed).
QWidget* OpenPelgramImport(QWidget* owner, TQvDatabase& db, const QString& connection,
                           std::function<void()> reload);
