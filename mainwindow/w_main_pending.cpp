// Tform_main: the list of waiting conversations, the tray icon that blinks while it is not
// empty, the arrival pop-up shown from the tray, and the main window's own window messages.
//
// Without a notification area (QSystemTrayIcon unavailable, as under Xvfb) the window stays
// in the task bar, its title shows the number of waiting messages and the arrival pop-up
// appears by itself when a message waits.
#include "mainwindow/w_main.h"

#include "conversations/LinkStateService.h"
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "core/DataModule.h"
#include "mainwindow/TrayIcon.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace {

constexpr int TrayCycleMs = 400;
constexpr int PopupCursorOffset = 110;

bool ContainsNode(const TBarNode* parent, const TBarNode* node)
{
    for (int i = 0; i < parent->ChildCount(); ++i) {
        const TBarNode* child = parent->Child(i);
        if (child == node || ContainsNode(child, node))
            return true;
    }
    return false;
}

} // namespace

QString Tform_main::EntryKey(const TBarNode* node)
{
    if (!node)
        return {};
    return (node->Data.ItemKind == itemkind::Colleague ? QStringLiteral("1:") : QStringLiteral("2:")) +
           node->Data.ID();
}

TBarNode* Tform_main::NodeOfKey(const QString& key) const
{
    const QString id = key.mid(2);
    if (id.isEmpty())
        return nullptr;
    if (key.startsWith(QLatin1String("1:")))
        return Bars.ColleagueBar->FindMemberNode(id);
    if (key.startsWith(QLatin1String("2:")))
        return Bars.MeetingBar->FindMemberNode(id);
    return nullptr;
}

void Tform_main::AddPending(int imageIndex, TBarNode* node)
{
    if (!node)
        return;
    TUCGroupBar* bar = node->Data.ItemKind == itemkind::Colleague ? Bars.ColleagueBar : Bars.MeetingBar;
    PendingMessages.Add(imageIndex, node, bar);
    if (TrayIcon && TrayIcon->IconList().size() > 1)
        TrayIcon->IconList()[1] = QIcon(SmallImageList.Pixmap(imageIndex));
    PostMessage(HandleOf(this), WM_TRAY_BLINK, 1, 1);
    UpdateWaitingTitle();
    TForm_ShowSimpleArriveMessage* popup = ArrivalPopup.data();
    if (popup && popup->isVisible())
        PostRecord(HandleOf(popup), WM_NEW_MESSAGE, std::make_unique<QString>(EntryKey(node)));
    else if (!TQvTrayIcon::Available())
        ShowArrivalPopup();
}

void Tform_main::RemovePending(TBarNode* node)
{
    PendingMessages.Remove(node);
    RefreshTrayIcon();
    TForm_ShowSimpleArriveMessage* popup = ArrivalPopup.data();
    if (popup && popup->isVisible() && !popup->Busy)
        popup->RebuildList();
}

void Tform_main::RefreshTrayIcon()
{
    PendingMessages.Prune();
    UpdateWaitingTitle();
    if (!TrayIcon)
        return;
    const std::optional<TPendingMessages::TEntry> newest = PendingMessages.Newest();
    if (!newest) {
        TrayIcon->SetCycleIcons(false);
        TrayIcon->SetIcon(windowIcon());
        return;
    }
    if (TrayIcon->IconList().size() > 1)
        TrayIcon->IconList()[1] = QIcon(SmallImageList.Pixmap(newest->ImageIndex));
    SendMessage(HandleOf(this), WM_TRAY_BLINK, 1, 1);
}

void Tform_main::UpdateWaitingTitle()
{
    if (m_baseTitle.isEmpty())
        m_baseTitle = windowTitle();
    // The state of the server link follows the name while it is not simply up.
    const QString link = LinkStateText(CurrentLinkState());
    const QString title = link.isEmpty() ? m_baseTitle : m_baseTitle + QStringLiteral(" - ") + link;
    if (TQvTrayIcon::Available()) {
        setWindowTitle(title);
        return;
    }
    const int waiting = PendingMessages.Count();
    setWindowTitle(waiting > 0 ? QStringLiteral("(%1) %2").arg(waiting).arg(title) : title);
}

void Tform_main::CreateTrayIcon()
{
    if (windowIcon().isNull())
        setWindowIcon(QIcon(SmallImageList.Pixmap(smallimages::StatusOnline + 1)));
    if (!TrayIcon)
        TrayIcon = new TQvTrayIcon(this);
    TrayIcon->SetIconList({windowIcon(), windowIcon()});
    TrayIcon->SetIcon(windowIcon());
    TrayIcon->SetHint(QString());
    TrayIcon->SetShowHint(true);
    TrayIcon->OnDblClick = [this] { TrayDblClick(); };
    TrayIcon->OnMouseMove = [this] { TrayMouseMove(); };
    TrayIcon->OnMouseExit = [this] { TrayMouseExit(); };
    TrayIcon->SetCycleInterval(TrayCycleMs);
    TrayIcon->SetIconVisible(true);
    TrayIcon->Refresh();
}

void Tform_main::TrayDblClick()
{
    TForm_ShowSimpleArriveMessage* popup = ArrivalPopup.data();
    if (popup && popup->isVisible()) {
        popup->Timer2->stop();
        popup->close();
    }
    const std::optional<TPendingMessages::TEntry> newest = PendingMessages.Newest();
    if (!newest) {
        if (TrayIcon) {
            TrayIcon->SetCycleIcons(false);
            TrayIcon->SetIcon(windowIcon());
        }
        if (isMinimized())
            showNormal();
        show();
        raise();
        activateWindow();
        if (QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            QPoint at = pos();
            if (at.y() <= 2)
                at.setY(0);
            else if (at.x() + width() > area.right())
                at.setX(area.right() - width());
            else if (at.x() < area.left())
                at.setX(area.left());
            move(at);
        }
        return;
    }
    TBarNode* node = TPendingMessages::NodeOf(*newest);
    Bars.ColleagueBar->RepaintAll();
    OpenNodeConversation(node);
}

void Tform_main::ShowArrivalPopup()
{
    TForm_ShowSimpleArriveMessage* popup = ArrivalPopup.data();
    if (!popup || popup->isVisible() || PendingMessages.IsEmpty())
        return;
    popup->RebuildList();
    if (PendingMessages.IsEmpty())
        return;
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int left = TQvTrayIcon::Available() ? QCursor::pos().x() - PopupCursorOffset
                                        : area.right() - TForm_ShowSimpleArriveMessage::PopupWidth - 10;
    left = qBound(area.left(), left, area.right() - TForm_ShowSimpleArriveMessage::PopupWidth);
    popup->move(left, area.bottom() - popup->height() - 10);
    popup->show();
    popup->raise();
}

void Tform_main::TrayMouseMove()
{
    TForm_ShowSimpleArriveMessage* popup = ArrivalPopup.data();
    if ((popup && popup->isVisible()) || PendingMessages.IsEmpty())
        return;
    if (TrayIcon)
        TrayIcon->SetShowHint(false);
    ShowArrivalPopup();
}

void Tform_main::TrayMouseExit()
{
    TForm_ShowSimpleArriveMessage* popup = ArrivalPopup.data();
    if (popup && popup->isVisible())
        PostMessage(HandleOf(popup), WM_HIDE_POPUP);
    if (TrayIcon)
        TrayIcon->SetShowHint(true);
}

bool Tform_main::IsTransferRunning()
{
    TransferRunningFlag = false;
    if (!DataModule1)
        return false;
    for (const QString& handle : DataModule1->TalkWindowHandles.Items())
        SendMessage(handle.toULongLong(), WM_TRANSFER_QUERY, 0, 1);
    for (int i = 0; i < 10; ++i) {
        QThread::msleep(10);
        QCoreApplication::processEvents();
    }
    return TransferRunningFlag;
}

bool Tform_main::HandleMainWindowMessage(TWindowMessageEvent& message)
{
    switch (message.message()) {
    case WM_TRAY_BLINK:
        if (!TrayIcon)
            return true;
        if (message.lParam() != 0) {
            if (!TrayIcon->Cycling()) {
                TrayIcon->SetCycleIcons(true);
                TrayIcon->Refresh();
            }
        } else {
            TrayIcon->SetCycleIcons(false);
            TrayIcon->SetIcon(windowIcon());
            TrayIcon->Refresh();
        }
        return true;
    case WM_OPEN_TALK: {
        const std::unique_ptr<QString> key = message.TakeRecord<QString>();
        TBarNode* node = key ? NodeOfKey(*key) : nullptr;
        if (!node)
            return true;
        if (message.wParam() == 1 && ContainsNode(Bars.ColleagueBar->Root(), node)) {
            Bars.ColleagueBar->ClearNodeFlash(node);
            OpenFriendTalk(Bars.ColleagueBar, node);
        } else if (message.wParam() == 2 && ContainsNode(Bars.MeetingBar->Root(), node)) {
            Bars.MeetingBar->ClearNodeFlash(node);
            OpenMeetingTalk(Bars.MeetingBar, node);
        }
        return true;
    }
    case WM_REFRESH_TREES:
        switch (message.wParam()) {
        case 0:
            Bars.ColleagueBar->RepaintAll();
            Bars.CustomerBar->RepaintAll();
            Bars.MeetingBar->RepaintAll();
            break;
        case 1:
            Bars.ColleagueBar->RepaintAll();
            break;
        case 2:
            Bars.CustomerBar->RepaintAll();
            break;
        case 3:
            Bars.MeetingBar->RepaintAll();
            break;
        default:
            break;
        }
        return true;
    case WM_TRANSFER_QUERY:
        if (message.wParam() == 1)
            TransferRunningFlag = true;
        return true;
    default:
        return false;
    }
}
