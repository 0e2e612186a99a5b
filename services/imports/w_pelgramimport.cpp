/*
 * A window that finds the older program's user databases and lists them, searching the default
 * install folder on first show or a folder the user picks. On "确定" it reads the chosen database
 * off the window's thread, then TPelgramImport copies it into the database. The window deletes
 * itself on close. Results appear in a separate dialog, and Reload runs after a finished copy.
 */
#include "services/imports/w_pelgramimport.h"

#include "platform/MessageBox.h"
#include "services/imports/ImportService.h"
#include "services/imports/OffThreadRead.h"
#include "services/imports/PelgramImport.h"
#include "services/imports/w_ImportResult.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

TForm_pelgramimport::TForm_pelgramimport(TQvDatabase& db, QString connection, QWidget* owner)
    : QWidget(owner, Qt::Window), m_db(db), m_conn(std::move(connection))
{
    setObjectName(QStringLiteral("TForm_pelgramimport"));
    setWindowTitle(QStringLiteral("Pelgram数据导入"));
    // Closing deletes the window, so the pointer OpenPelgramImport returns is valid only until
    // then.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("原Pelgram安装目录")), 0, 0);
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    grid->addWidget(Edit1, 0, 1);
    auto* find = new QPushButton(QStringLiteral("手动寻找"));
    find->setObjectName(QStringLiteral("Button2"));
    grid->addWidget(find, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("符合条件的数据文件")), 1, 0, 1, 3);
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    grid->addWidget(ListBox1, 2, 0, 1, 3);
    spSkinGauge1 = new QProgressBar;
    spSkinGauge1->setObjectName(QStringLiteral("spSkinGauge1"));
    grid->addWidget(spSkinGauge1, 3, 0, 1, 3);
    auto* ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("spSkinSpeedButton2"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("spSkinSpeedButton3"));
    grid->addWidget(ok, 4, 1);
    grid->addWidget(cancel, 4, 2);
    connect(find, &QPushButton::clicked, this, [this] {
        const QString folder = TImportHooks::Get().ChooseFolder(this, QStringLiteral("选择Pelgram安装目录"));
        if (folder.isEmpty())
            return;
        Edit1->setText(folder);
        Search();
    });
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    resize(460, 320);
}

void TForm_pelgramimport::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The default folder is searched on the first show only; later shows keep what the user chose.
    if (m_shown)
        return;
    m_shown = true;
    const QString folder = TPelgramImport::DefaultInstallDir();
    if (QDir(folder).exists()) {
        Edit1->setText(folder);
        Search();
    }
}

void TForm_pelgramimport::Search()
{
    // When the folder is missing or blank, the list keeps its earlier entries.
    if (!QDir(Edit1->text()).exists() || Edit1->text().isEmpty()) {
        TSkinMessage::Show(this, NoFolder);
        return;
    }
    ListBox1->clear();
    ListBox1->addItems(TPelgramImport::FindDatabaseFiles(Edit1->text()));
}

void TForm_pelgramimport::OkClick()
{
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item) {
        TSkinMessage::Show(this, NoChoice);
        return;
    }
    // The chosen name is one the folder listing gave; it is looked up in that folder only.
    const QString path =
        QDir(QDir(Edit1->text()).filePath(QStringLiteral("data/users"))).filePath(item->text());
    TPelgramImport import(m_db, m_conn);
    TImportResult result;
    // The older database is read off the window's thread, within bounds; only the copy touches
    // the database.
    std::pair<tables::TTable, tables::TTable> read; // groups, contacts
    const QPointer<TForm_pelgramimport> self(this);
    const bool ok =
        imports::ReadOffThread(this, QStringLiteral("正在读取[%1]...").arg(item->text()), read,
                               [path, limits = ReadLimits](const std::atomic<bool>& cancel,
                                                           std::pair<tables::TTable, tables::TTable>& r) {
                                   // Each read gets its own copy of the limits, with the cancel
                                   // flag pointing at this read's flag.
                                   tables::TLimits bounded = limits;
                                   bounded.cancel = &cancel;
                                   return TPelgramImport::ReadTables(path, r.first, r.second, bounded);
                               });
    // self turns null if the window was destroyed before ReadOffThread returned, and nothing of it
    // may be touched then.
    if (!self)
        return;
    if (ok)
        result = import.Copy(read.first, read.second);
    else
        result.error = TPelgramImport::OpenError;
    // Only an unfinished open failure keeps the window open, after a message. Any other outcome
    // goes to the result dialog.
    if (!result.finished && result.error == TPelgramImport::OpenError) {
        TSkinMessage::Show(this, TPelgramImport::OpenError);
        return;
    }
    spSkinGauge1->setRange(0, 1);
    spSkinGauge1->setValue(1);
    (new TImportResultDlg(result, parentWidget()))->show();
    // Reload is optional and runs only for a finished copy.
    if (result.finished && Reload)
        Reload();
    close();
}

QWidget* OpenPelgramImport(QWidget* owner, TQvDatabase& db, const QString& connection,
                           std::function<void()> reload)
{
    auto* form = new TForm_pelgramimport(db, connection, owner);
    form->Reload = std::move(reload);
    form->show();
    return form;
}
