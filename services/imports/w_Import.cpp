/*
 * Opens the two ways of importing customer records and keeps the sample folder they point to.
 * OpenCustomerImport shows TForm_Import, whose start button either picks a file for
 * TForm_ImportReport or runs the import wizard and hands the wizard's pairing to TTableImport.
 * OpenCustomerFileImport goes straight to the report window. File and folder dialogs and opening a
 * folder all go through the one shared TImportHooks object. Each path of the start dialog shows a
 * TImportResultDlg on the dialog's parent (the file path only when rows were written), calls
 * Reload when rows were written, then closes the dialog through a queued close.
 */
#include "services/imports/w_Import.h"

#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "platform/DesktopOpen.h"
#include "services/imports/ImportService.h"
#include "services/imports/OffThreadRead.h"
#include "services/imports/TableImport.h"
#include "services/imports/w_ImportReport.h"
#include "services/imports/w_ImportResult.h"
#include "services/imports/w_ImportWizardDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The explaining pictures, drawn by the program: a sheet in the standard layout with its
// notes, and the wizard's sources.
QImage Picture(int n)
{
    // Any n other than 1 draws the wizard text picture; WriteSampleFiles asks only for 1 and 4.
    const QSize size = n == 1 ? QSize(516, 257) : QSize(517, 148);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor(60, 60, 60));
    if (n == 1) {
        const QStringList header{"手机", "姓名", "组名", "加入时间", "到期时间", "备注"};
        // The mobile column is as wide as its numbers, with a margin on each side.
        const int mobileWidth =
            std::max(70, p.fontMetrics().horizontalAdvance(QStringLiteral("13800138000")) + 16);
        // Row 0 is the header; rows 1 to 3 carry only a sample mobile number, e.g. r = 2 gives
        // 13800138002.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < header.size(); ++c) {
                // Columns after the mobile one start at its right edge and are 70 wide, e.g. with
                // mobileWidth 90, column 2 starts at 10 + 90 + 70 = 170.
                const int left = c == 0 ? 10 : 10 + mobileWidth + (c - 1) * 70;
                const QRect cell(left, 10 + r * 24, c == 0 ? mobileWidth : 70, 24);
                p.drawRect(cell);
                if (r == 0)
                    p.drawText(cell, Qt::AlignCenter, header[c]);
                else if (c == 0)
                    p.drawText(cell, Qt::AlignCenter, QStringLiteral("1380013800%1").arg(r));
            }
        // The four rows end at 10 + 4 * 24 = 106, so the notes start below the sheet at 120.
        p.drawText(QRect(10, 120, 496, 130), Qt::TextWordWrap,
                   QStringLiteral("1. 手机列必须有, 否则导入时会提示格式错误\n"
                                  "2. 其它列都可以没有, 没有的列将使用默认值\n"
                                  "3. 第一行是列名称, 以下各行是数据"));
    } else {
        p.drawText(QRect(10, 10, 497, 128), Qt::TextWordWrap,
                   QStringLiteral("数据可以来自 Excel, 文本, Access, dBase, Html 和 Paradox 文件;\n"
                                  "来源的各列可以手工或自动对应到通讯录的各项;\n"
                                  "选项较多, 请先阅读说明."));
    }
    return image;
}

} // namespace

TImportHooks& TImportHooks::Get()
{
    // One function-local instance is built on first use, and every call returns a reference to
    // that same object, so a member reassigned through it is what every later caller gets.
    static TImportHooks hooks{
        [](QWidget* parent, const QString& title, const QString& filter, int* filterIndex) {
            // "name(pattern)|pattern;..." pairs as Qt's "name (pattern pattern)" lines
            const QStringList parts = filter.split(u'|');
            QStringList lines;
            // Parts are taken two at a time and an odd last part is dropped; the filter used by
            // Button5Click becomes the single line "含有用户资料格式的文件(*.TXT;*.XLS) (*.TXT *.XLS
            // *.xlsx)".
            for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
                lines << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
            QString chosen;
            const QString path = QFileDialog::getOpenFileName(parent, title, QString(),
                                                              lines.join(QStringLiteral(";;")), &chosen);
            if (filterIndex)
                *filterIndex = int(lines.indexOf(chosen)) + 1;
            return path;
        },
        [](QWidget* parent, const QString& title) {
            return QFileDialog::getExistingDirectory(parent, title);
        },
        [](const QString& folder) { desktop::Open(QUrl::fromLocalFile(folder)); }};
    return hooks;
}

QWidget* OpenCustomerImport(QWidget* owner, TQvDatabase& db, const QString& connection,
                            std::function<void()> reload)
{
    // The form deletes itself on close (set in its constructor) and is shown without blocking the
    // owner.
    auto* form = new TForm_Import(db, connection, owner);
    form->Reload = std::move(reload);
    form->show();
    return form;
}

QWidget* OpenCustomerFileImport(QWidget* owner, TQvDatabase& db, const QString& connection,
                                const QString& fileName, std::function<void()> reload)
{
    // Skips the start dialog: the report deletes itself on close and calls reload only when its
    // ResultFlag is "1", which it sets after committing the rows; the lambda's context is the
    // report, so the connection goes away with it.
    auto* report = new TForm_ImportReport(db, connection, owner);
    report->setAttribute(Qt::WA_DeleteOnClose);
    report->FileName = fileName;
    QObject::connect(report, &QDialog::finished, report, [report, reload = std::move(reload)] {
        if (report->ResultFlag == u"1" && reload)
            reload();
    });
    report->open();
    return report;
}

QString TForm_Import::SampleFolder()
{
    return QDir(AppPaths().ProgramDir).filePath(QStringLiteral("ImportFileStyle"));
}

void TForm_Import::WriteSampleFiles()
{
    const QDir folder(SampleFolder());
    // mkpath creates ImportFileStyle and its Pic folder together and does nothing when they exist.
    folder.mkpath(QStringLiteral("Pic"));
    const QString sample = folder.filePath(SampleName);
    if (!QFile::exists(sample)) {
        // The workbook is made when the program is built and lies beside the program.
        const QString built = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("ImportFileStyle/") + SampleName);
        // No copy is made when both paths resolve to the same file.
        if (QFileInfo(built).absoluteFilePath() != QFileInfo(sample).absoluteFilePath())
            QFile::copy(built, sample);
    }
    // Only pictures 1 and 4 are made, the numbers ShowSamplePicture is called with for
    // RadioButton1 and RadioButton4.
    for (int n : {1, 4}) {
        const QString pic = folder.filePath(QStringLiteral("Pic/rs_import%1.jpg").arg(n));
        if (!QFile::exists(pic))
            Picture(n).save(pic, "JPG");
    }
}

TForm_Import::TForm_Import(TQvDatabase& db, QString connection, QWidget* parent)
    : QDialog(parent), m_db(db), m_conn(std::move(connection))
{
    setObjectName(QStringLiteral("TForm_Import"));
    setWindowTitle(QStringLiteral("客户资料导入"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Runs before the radio buttons are checked, so the picture shown below is already on disk.
    WriteSampleFiles();
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("请选择客户资料来源"));
    auto* gl = new QHBoxLayout(group);
    RadioButton1 = new QRadioButton(QStringLiteral("标准格式的文件"));
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton4 = new QRadioButton(QStringLiteral("导入向导"));
    RadioButton4->setObjectName(QStringLiteral("RadioButton4"));
    gl->addWidget(RadioButton1);
    gl->addWidget(RadioButton4);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    auto* sample = new QPushButton(QStringLiteral("查看样例>>"));
    sample->setObjectName(QStringLiteral("Button3"));
    auto* start = new QPushButton(QStringLiteral("开始导入"));
    start->setObjectName(QStringLiteral("Button5"));
    auto* cancel = new QPushButton(QStringLiteral("取消导入"));
    cancel->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(sample);
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    layout->addWidget(Image1);
    layout->addStretch();
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            ShowSamplePicture(1);
    });
    connect(RadioButton4, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            ShowSamplePicture(4);
    });
    connect(sample, &QPushButton::clicked, this, [] { TImportHooks::Get().OpenFolder(SampleFolder()); });
    connect(start, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Checked only after the connections exist, so the toggled signal shows picture 1 at once.
    RadioButton1->setChecked(true);
}

void TForm_Import::ShowSamplePicture(int n)
{
    // The picture is read from the sample folder each time; a missing or unreadable file gives a
    // null pixmap.
    const QPixmap picture(QDir(SampleFolder()).filePath(QStringLiteral("Pic/rs_import%1.jpg").arg(n)));
    Image1->setPixmap(picture);
    Image1->setVisible(!picture.isNull());
    // Without a picture the label is hidden and the dialog shrinks to 199 high; with one it grows
    // to 500, keeping its width.
    resize(width(), picture.isNull() ? 199 : 500);
}

void TForm_Import::Finish(bool wrote)
{
    if (wrote && Reload)
        Reload();
    // closed once the signal that got here has returned (the caller may be a child of this)
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm_Import::Button5Click()
{
    if (RadioButton1->isChecked()) {
        const QString path = TImportHooks::Get().ChooseFile(
            this, QStringLiteral("打开"),
            QStringLiteral("含有用户资料格式的文件(*.TXT;*.XLS)|*.TXT;*.XLS;*.xlsx"), nullptr);
        // An empty path means the file dialog was cancelled; the start dialog then stays open.
        if (path.isEmpty())
            return;
        // The report is a child of this dialog, opened window-modal over it, and deletes itself on
        // close.
        auto* report = new TForm_ImportReport(m_db, m_conn, this);
        report->setAttribute(Qt::WA_DeleteOnClose);
        report->FileName = path;
        connect(report, &QDialog::finished, this, [this, report] {
            const bool wrote = report->ResultFlag == u"1";
            if (wrote)
                (new TImportResultDlg(report->Result, parentWidget()))->show();
            Finish(wrote);
        });
        report->open();
        return;
    }
    // The wizard is opened window-modal and deletes itself on close; a rejected wizard leaves the
    // start dialog open.
    auto* wizard = new TQvImportWizardDlg(m_db, this);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    connect(wizard, &QDialog::accepted, this, [this, wizard] {
        TTableImport reader(m_db, m_conn);
        wizard->AssignToReader(reader);
        // The table is read off the window's thread; only the writing touches the database.
        std::pair<tables::TTable, QString> got; // the table, or why it was not read
        // File and table name are copied out of the reader so the worker lambda holds only these
        // copies and never the reader.
        const QString file = reader.SourceFile, name = reader.Table;
        const bool read = imports::ReadOffThread(
            this, QStringLiteral("正在读取[%1]...").arg(name), got,
            [file, name](const std::atomic<bool>& cancel, std::pair<tables::TTable, QString>& r) {
                return tables::ReadTable(file, name, r.first, &r.second, &cancel);
            });
        const tables::TTable& table = got.first;
        const QString& error = got.second;
        TImportResult result;
        // A failed read with no error text is taken as cancelled, and the result carries that text
        // as its error.
        if (read)
            result = reader.Run(table);
        else
            result.error = error.isEmpty() ? tables::CancelledText() : error;
        (new TImportResultDlg(result, parentWidget()))->show();
        // Always true on this path, so Reload runs even when nothing was read or written.
        Finish(true);
    });
    wizard->open();
}
