/*
 * Turns changes of the pending list into tray, title and pop-up updates. PendingChanged only
 * requests a deferred Update, which compares the list's count with m_count: growth goes to Added,
 * anything else to Refresh. The tray icon list holds the window icon and, in slot 1, the newest
 * entry's picture, and WM_TRAY_BLINK to the main window starts the cycling between them. The
 * pop-up is held through a QPointer, so a pop-up destroyed elsewhere reads as none.
 */
#include "mainwindow/PendingView.h"

#include "conversations/ConversationServices.h"
#include "conversations/LinkStateService.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/TrayIcon.h"
#include "platform/WindowMessages.h"
#include "platform/ui/WindowPlacement.h"
#include "session/Conversations.h"
#include "session/directory/PendingMessages.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {
constexpr int TrayCycleMs = 400;
// Where a tray exists, the pop-up's left edge goes this far left of the cursor.
constexpr int PopupCursorOffset = 110;
} // namespace

TPendingView::TPendingView(QWidget* window, TPendingMessages& pending, const TDirectoryImages& images)
    : QObject(window), m_window(window), m_pending(pending), m_images(images), m_count(pending.Count())
{
    connect(&Conversations(), &TConversations::PendingChanged, this, &TPendingView::PendingChanged);
}

TPendingView::~TPendingView() = default;

void TPendingView::SetPopup(IArrivalPopup* popup)
{
    // Only the widget is kept, and Popup() maps it back, so a deleted pop-up reads as nullptr.
    m_popup = popup ? popup->Widget() : nullptr;
}

IArrivalPopup* TPendingView::Popup() const
{
    return ArrivalPopupOf(m_popup.data());
}

void TPendingView::PendingChanged()
{
    m_update.Request();
}

void TPendingView::Update()
{
    const int count = m_pending.Count();
    // For example, with m_count 3 and count 5, fresh is 2 and goes to Added. A count of 3 or less
    // goes to Refresh, which also prunes.
    const int fresh = count - m_count;
    m_count = count;
    if (fresh > 0) {
        Added(fresh);
        return;
    }
    Refresh();
    IArrivalPopup* popup = Popup();
    // A busy pop-up is not rebuilt under itself.
    if (popup && popup->Widget()->isVisible() && !popup->IsBusy())
        popup->RebuildList();
}

void TPendingView::Added(int fresh)
{
    const QList<TPendingMessages::TEntry> entries = m_pending.Entries();
    if (entries.isEmpty())
        return;
    const TPendingMessages::TEntry& newest = entries.last();
    // Slot 1 is the picture the blinking tray alternates with. A list with fewer than two icons is
    // left unchanged.
    if (m_tray && m_tray->IconList().size() > 1)
        m_tray->IconList()[1] = QIcon(m_images.Pixmap(newest.ImageIndex));
    // Posted, so the blink is handled after this update returns.
    PostMessage(HandleOf(m_window), WM_TRAY_BLINK, 1, 1);
    UpdateWaitingTitle();
    IArrivalPopup* popup = Popup();
    if (popup && popup->Widget()->isVisible()) {
        // A burst adds several entries in one update: the open pop-up hears of each, oldest first.
        for (qsizetype i = std::max<qsizetype>(0, entries.size() - fresh); i < entries.size(); ++i)
            PostRecord(HandleOf(popup->Widget()), WM_NEW_MESSAGE,
                       std::make_unique<QString>(entries[i].Colleague
                                                     ? TConversations::ColleagueKey(entries[i].Id)
                                                     : TConversations::MeetingKey(entries[i].Id)));
    } else if (!TQvTrayIcon::Available())
        ShowArrivalPopup();
}

void TPendingView::Refresh()
{
    // Pruning drops entries whose id left the directory. m_count is then reset, so the next Update
    // measures growth from the pruned size.
    m_pending.Prune();
    m_count = m_pending.Count();
    UpdateWaitingTitle();
    if (!m_tray)
        return;
    const std::optional<TPendingMessages::TEntry> newest = m_pending.Newest();
    if (!newest) {
        m_tray->SetCycleIcons(false);
        m_tray->SetIcon(m_window->windowIcon());
        return;
    }
    if (m_tray->IconList().size() > 1)
        m_tray->IconList()[1] = QIcon(m_images.Pixmap(newest->ImageIndex));
    // Sent rather than posted, so blinking restarts with the new picture before Refresh returns.
    SendMessage(HandleOf(m_window), WM_TRAY_BLINK, 1, 1);
}

void TPendingView::UpdateWaitingTitle()
{
    // The first title seen becomes the base, so later calls never stack link text or counts onto
    // an already decorated title.
    if (m_baseTitle.isEmpty())
        m_baseTitle = m_window->windowTitle();
    // The state of the server link follows the name while it is not simply up.
    const QString link = LinkStateText(CurrentLinkState());
    const QString title = link.isEmpty() ? m_baseTitle : m_baseTitle + QStringLiteral(" - ") + link;
    if (TQvTrayIcon::Available()) {
        m_window->setWindowTitle(title);
        return;
    }
    const int waiting = m_pending.Count();
    // For example, with 3 waiting and base "Main" while the link is up, the title is "(3) Main".
    // While the link is not simply up, " - " and the link text follow the name.
    m_window->setWindowTitle(waiting > 0 ? QStringLiteral("(%1) %2").arg(waiting).arg(title) : title);
}

void TPendingView::CreateTrayIcon()
{
    // The tray starts from the window icon, so a window without one first gets the online status
    // picture.
    if (m_window->windowIcon().isNull())
        m_window->setWindowIcon(QIcon(m_images.Pixmap(smallimages::StatusOnline + 1)));
    // The tray is made once. Later calls reset the icons, hint and handlers of the existing tray.
    if (!m_tray) {
        m_tray = new TQvTrayIcon(this);
        m_tray->setObjectName(QStringLiteral("TrayIcon"));
    }
    const QIcon icon = m_window->windowIcon();
    m_tray->SetIconList({icon, icon});
    m_tray->SetIcon(icon);
    m_tray->SetHint(QString());
    m_tray->SetShowHint(true);
    m_tray->OnDblClick = [this] { TrayDblClick(); };
    m_tray->OnMouseMove = [this] { TrayMouseMove(); };
    m_tray->OnMouseExit = [this] { TrayMouseExit(); };
    m_tray->SetCycleInterval(TrayCycleMs);
    m_tray->SetIconVisible(true);
    m_tray->Refresh();
}

void TPendingView::DropTrayIcon()
{
    delete m_tray;
    // After this, Refresh, Blink and the tray parts of the other methods do nothing until
    // CreateTrayIcon runs again.
    m_tray = nullptr;
}

void TPendingView::Blink(bool on)
{
    if (!m_tray)
        return;
    if (on) {
        // An already cycling tray is not refreshed, so repeated blink messages don't restart the
        // cycle.
        if (!m_tray->Cycling()) {
            m_tray->SetCycleIcons(true);
            m_tray->Refresh();
        }
    } else {
        m_tray->SetCycleIcons(false);
        m_tray->SetIcon(m_window->windowIcon());
        m_tray->Refresh();
    }
}

void TPendingView::TrayDblClick()
{
    IArrivalPopup* popup = Popup();
    if (popup && popup->Widget()->isVisible()) {
        popup->CloseNow();
    }
    const std::optional<TPendingMessages::TEntry> newest = m_pending.Newest();
    // While something waits, the newest live entry's node is handed on, and the window is neither
    // raised nor moved.
    if (newest) {
        emit openRequested(TPendingMessages::NodeOf(*newest));
        return;
    }
    if (m_tray) {
        m_tray->SetCycleIcons(false);
        m_tray->SetIcon(m_window->windowIcon());
    }
    placement::BringForward(m_window);
    if (QScreen* screen = m_window->screen()) {
        const QRect area = screen->availableGeometry();
        QPoint at = m_window->pos();
        // Only the first matching case applies: a window at the top edge is pinned to y 0, else
        // one past the right edge is pulled in, else one past the left edge is moved to it. For
        // example, with area right 1919, width 300 and x 1800, x becomes 1619.
        if (at.y() <= 2)
            at.setY(0);
        else if (at.x() + m_window->width() > area.right())
            at.setX(area.right() - m_window->width());
        else if (at.x() < area.left())
            at.setX(area.left());
        m_window->move(at);
    }
}

void TPendingView::ShowArrivalPopup()
{
    IArrivalPopup* popup = Popup();
    if (!popup || popup->Widget()->isVisible() || m_pending.IsEmpty())
        return;
    popup->RebuildList();
    // RebuildList may find every entry gone, so emptiness is checked again before showing.
    if (m_pending.IsEmpty())
        return;
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen, a 1024×768 area is assumed.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int left = TQvTrayIcon::Available() ? QCursor::pos().x() - PopupCursorOffset
                                        : area.right() - IArrivalPopup::Width - 10;
    // Clamped so the pop-up stays on the area. For example, with cursor x 50 and area left 0, 50 −
    // 110 = −60 becomes 0.
    left = qBound(area.left(), left, area.right() - IArrivalPopup::Width);
    QWidget* widget = popup->Widget();
    placement::PlaceFrameBottomLeft(widget, QPoint(left, area.bottom() - 10), area);
    widget->show();
    widget->raise();
}

void TPendingView::TrayMouseMove()
{
    IArrivalPopup* popup = Popup();
    if ((popup && popup->Widget()->isVisible()) || m_pending.IsEmpty())
        return;
    // The tray hint is hidden while the pop-up takes its place, and TrayMouseExit turns it back
    // on.
    if (m_tray)
        m_tray->SetShowHint(false);
    ShowArrivalPopup();
}

void TPendingView::TrayMouseExit()
{
    IArrivalPopup* popup = Popup();
    // The visible pop-up is asked to hide by a posted message rather than hidden here.
    if (popup && popup->Widget()->isVisible())
        PostMessage(HandleOf(popup->Widget()), WM_HIDE_POPUP);
    if (m_tray)
        m_tray->SetShowHint(true);
}
