// TTalkWindow: the context menus of the input box (PopupMenu1) and of the display
// (PopupMenu2), with "添加表情" and "另存为文件" for a selected picture.
#include "conversations/TalkWindow.h"

#include "conversations/URichEdit.h"
#include "conversations/w_facemanager.h"
#include "core/GlobalParameter.h"
#include "platform/Clock.h"
#include "platform/SafeWrite.h"
#include "session/UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace {

const QString Extensions[] = {QStringLiteral(".gif"), QStringLiteral(".bmp"), QStringLiteral(".jpg"),
                              QStringLiteral(".jpeg")};

// The selection is exactly one embedded picture.
bool OneObjectSelected(QTextEdit* edit)
{
    const QTextCursor cursor = edit->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart() == 1 &&
           cursor.selectedText() == QString(QChar::ObjectReplacementCharacter);
}

} // namespace

int TTalkWindow::ExtractSelectedPicture(QTextEdit* edit, QString* file)
{
    QTextEdit hidden;
    QTextCursor(hidden.document()).insertFragment(edit->textCursor().selection());
    QDir().mkpath(AppPaths().TempDir);
    const QString base = AppPaths().TempDir + AppClock().now().toString(QStringLiteral("yyyyMMddhhmmss"));
    const int kind = ExtractObjectPicture(&hidden, base);
    if (kind >= 0 && kind < 4)
        *file = base + Extensions[kind];
    return kind;
}

void TTalkWindow::SaveFaceFromSelection(QTextEdit* edit)
{
    QString file;
    if (ExtractSelectedPicture(edit, &file) < 0)
        return;
    TForm_addfeelings dialog(this, file, QFileInfo(file).fileName());
    QFile::remove(file);
    dialog.exec();
}

void TTalkWindow::SavePictureAs(QTextEdit* edit)
{
    QString file;
    const int kind = ExtractSelectedPicture(edit, &file);
    if (kind < 0)
        return;
    const QString ext = Extensions[kind].mid(1);
    // The dialog starts in the user's folder for saved files (the temporary folder when unset).
    const QString folder = CurrentAccount().Prefs.DefaltFileSavePath.isEmpty()
                               ? AppPaths().TempDir
                               : CurrentAccount().Prefs.DefaltFileSavePath;
    const QString target =
        QFileDialog::getSaveFileName(this, QString(), QDir(folder).filePath(QFileInfo(file).fileName()),
                                     QStringLiteral("图片(*.%1)").arg(ext));
    if (!target.isEmpty())
        safewrite::CopyFile(file, target);
    QFile::remove(file);
}

void TTalkWindow::ShowEditMenu(QTextEdit* edit, const QPoint& at)
{
    QMenu menu(this);
    if (edit == memo_talk) {
        menu.addAction(QStringLiteral("剪切(&T)"), edit, &QTextEdit::cut);
        menu.addAction(QStringLiteral("复制(&C)"), edit, &QTextEdit::copy);
        menu.addAction(QStringLiteral("粘贴(&P)"), edit, &QTextEdit::paste);
    } else {
        menu.addAction(QStringLiteral("复制(&C)"), edit, &QTextEdit::copy);
    }
    // The object entries are offered for one selected picture of the input box or Memo2.
    QTextEdit* objects = edit == memo_talk ? memo_talk : Memo2;
    if (OneObjectSelected(objects)) {
        menu.addAction(QStringLiteral("添加表情"), this, [this, objects] { SaveFaceFromSelection(objects); });
        menu.addAction(QStringLiteral("另存为文件"), this, [this, objects] { SavePictureAs(objects); });
    }
    menu.exec(edit->viewport()->mapToGlobal(at));
}

void TTalkWindow::WireEditMenus()
{
    for (QTextEdit* edit : {static_cast<QTextEdit*>(memo_talk), static_cast<QTextEdit*>(Memo2)}) {
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this, edit](const QPoint& at) { ShowEditMenu(edit, at); });
    }
}
