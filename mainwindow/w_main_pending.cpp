// Tform_main: the list of waiting conversations (the pending view, TPendingView, shows it in
// the tray, the title and the arrival pop-up) and the main window's own window messages.
#include "mainwindow/w_main.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "mainwindow/PendingView.h"
#include "platform/WindowMessages.h"
#include "platform/ui/WindowPlacement.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Depth-first search of every descendant of parent, not parent itself; parent must not be null.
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
    // Colleague nodes get the prefix "1:" and every other kind "2:", which lets NodeOfKey choose
    // the tree to search; a colleague with ID "7" gives "1:7".
    return (node->Data.ItemKind == itemkind::Colleague ? QStringLiteral("1:") : QStringLiteral("2:")) +
           node->Data.ID();
}

TBarNode* Tform_main::NodeOfKey(const QString& key) const
{
    // A key of two characters or fewer, such as "1:", gives an empty id and so no node; a key with
    // another prefix, such as "3:7", also finds none.
    const QString id = key.mid(2);
    if (id.isEmpty())
        return nullptr;
    if (key.startsWith(QLatin1String("1:")))
        return Bars.ColleagueBar->FindMemberNode(id);
    if (key.startsWith(QLatin1String("2:")))
        return Bars.MeetingBar->FindMemberNode(id);
    return nullptr;
}

void Tform_main::WirePendingView()
{
    m_pendingView = new TPendingView(this, PendingMessages, SmallImageList);
    m_pendingView->setObjectName(QStringLiteral("PendingView"));
    m_pendingView->SetPopup(ArrivalPopupWindow());
    connect(m_pendingView, &TPendingView::openRequested, this, [this](TBarNode* node) {
        Bars.ColleagueBar->RepaintAll();
        OpenNodeConversation(node);
    });
    m_pendingView->CreateTrayIcon();
}

void Tform_main::AddPending(int imageIndex, TBarNode* node)
{
    if (!node)
        return;
    // Colleague nodes are filed with the colleague bar's model and all others with the meeting
    // bar's, the same split EntryKey uses.
    TUCGroupBar* bar = node->Data.ItemKind == itemkind::Colleague ? Bars.ColleagueBar : Bars.MeetingBar;
    PendingMessages.Add(imageIndex, node, bar->Model()); // the pending view hears of it
}

void Tform_main::RemovePending(TBarNode* node)
{
    if (PendingMessages.Remove(node) == 0)
        RefreshTrayIcon();
}

void Tform_main::RefreshTrayIcon()
{
    // Without the pending view, the list is only pruned.
    if (m_pendingView)
        m_pendingView->Refresh();
    else
        PendingMessages.Prune();
}

void Tform_main::UpdateWaitingTitle()
{
    if (m_pendingView)
        m_pendingView->UpdateWaitingTitle();
}

void Tform_main::TrayDblClick()
{
    if (m_pendingView)
        m_pendingView->TrayDblClick();
}

void Tform_main::TrayMouseMove()
{
    if (m_pendingView)
        m_pendingView->TrayMouseMove();
}

bool Tform_main::IsTransferRunning()
{
    // Reset before asking, because only a WM_TRANSFER_QUERY with wParam 1 reaching
    // HandleMainWindowMessage sets the flag; the query sent here carries wParam 0, so it does not
    // set the flag itself.
    TransferRunningFlag = false;
    if (!CurrentAccount().Data)
        return false;
    for (const QString& handle : CurrentAccount().Data->TalkWindowHandles.Items())
        SendMessage(handle.toULongLong(), WM_TRANSFER_QUERY, 0, 1);
    // About 100 ms of event processing, ten rounds of 10 ms, lets replies be handled; a reply that
    // comes later is not counted.
    for (int i = 0; i < 10; ++i) {
        QThread::msleep(10);
        QCoreApplication::processEvents();
    }
    return TransferRunningFlag;
}

bool Tform_main::HandleMainWindowMessage(TWindowMessageEvent& message)
{
    // Returns true for the messages handled here and false for any other, so other handlers can
    // take those.
    switch (message.message()) {
    case WM_TRAY_BLINK:
        if (m_pendingView)
            m_pendingView->Blink(message.lParam() != 0);
        return true;
    case WM_OPEN_TALK: {
        // A chat the client opens by itself for an incoming line (来消息自动弹出): it comes in front
        // and leaves the keys where they are.
        const placement::TOpenedByItself byItself;
        // The record is taken out of the message and freed on every return; a missing record or a
        // key that finds no node ends handling here.
        const std::unique_ptr<QString> key = message.TakeRecord<QString>();
        TBarNode* node = key ? NodeOfKey(*key) : nullptr;
        if (!node)
            return true;
        // wParam picks the tree, 1 for colleagues and 2 for meetings, and the node must lie under
        // that tree's root; any other wParam, or a node from the other tree, opens nothing.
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
        // 0 repaints all three trees, 1 to 3 repaint one tree each, and other values repaint
        // nothing.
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
    case WM_SETTINGS_SAVED:
        // Saved settings can change the auto-away options, so if the away timer is active it fires
        // at once and rereads them.
        RecheckLeave();
        return true;
    default:
        return false;
    }
}

IArrivalPopup* Tform_main::ArrivalPopupWindow() const
{
    return ArrivalPopupOf(ArrivalPopup.data());
}
