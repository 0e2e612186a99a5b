// TTalkWindow: the one decision of sending files, for the one-to-one and the group window.
#include "conversations/TalkWindow.h"
#include "conversations/TransferPanelOffline.h"
#include "conversations/URichEdit.h"
#include "platform/MessageBox.h"
#include "platform/ui/u_UtilsGui.h"
#include "session/Session.h"

#include <QFileDialog>
#include <QFileInfo>

QString& TTalkWindow::LastFileFolder()
{
    static QString folder;
    return folder;
}

void TTalkWindow::SpeedButton4Click()
{
    OfferFiles({}, true);
}

void TTalkWindow::SendFiles(const QStringList& paths)
{
    OfferFiles(paths, false);
}

void TTalkWindow::OfferFiles(QStringList paths, bool choose)
{
    if (OfflinePanelShown(this)) {
        TSkinMessage::Show(this, QStringLiteral("您正有文件在传送，请传完后再发送"));
        return;
    }
    bool declined = false;
    const int present = CheckFileRecipients(this, Members, OwnUserId(), &declined);
    if (declined || (present == -1 && !offline::OfflineFilesOn()))
        return;
    if (choose) {
        QString& folder = LastFileFolder();
        paths = QFileDialog::getOpenFileNames(this, QStringLiteral("发送文件"), folder,
                                              QStringLiteral("所有文件(*.*) (*)"));
        if (paths.isEmpty())
            return;
        folder = QFileInfo(paths.first()).path();
    }
    for (const QString& path : paths)
        SendFileTo(path);
    if (present != -1 || TransfersShownWithoutRecipients())
        SwitchRightPanel(rightpanel::Transfers);
    if (present != 0 && offline::OfflineFilesOn())
        StartOfflineSend(paths);
}

QString TTalkWindow::PasteFromClipboard()
{
    const QString content = GetClipboardContent();
    if (content.isEmpty())
        return {};
    if (content.contains(QStringLiteral("\r\n"))) {
        QStringList paths;
        for (const QString& line : content.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            if (QFileInfo::exists(line))
                paths << line;
        if (!paths.isEmpty())
            SendFiles(paths);
        return QStringLiteral("Insert File");
    }
    if (!InsertPictureObject(memo_talk, content, 0))
        return {};
    memo_talk->setFocus();
    return QStringLiteral("Insert Gif");
}
