/*
 * Keeps a tray pop-up's list of conversation buttons in step with the waiting messages the main
 * window reports through its hooks. RebuildList recounts everything from PendingSource, while
 * NewMessage and MeetingRemoved adjust single rows on window messages. Both take buttons from
 * m_buttons through GetFreeButton; a button's Node property names its conversation and its tool
 * tip holds the count. LayoutButtons sizes the pop-up to the visible rows and sets its frame just
 * above the bottom of the screen's free area. Timer2 starts once the mouse moves or leaves, and a
 * tick with the cursor outside hides the pop-up and calls OnHidden.
 */
#include "conversations/w_ShowSimpleArriveMessage.h"

#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int ButtonLeft = 13;
constexpr int ButtonWidth = 172;
constexpr int ButtonHeight = 18;
constexpr int ButtonTop = 4;
// Timer2 repeats at this period, so the cursor is checked every 800 ms until it is found outside.
constexpr int HideDelayMs = 800;
// The pop-up's height without its rows; the room left under its frame.
constexpr int FixedHeight = 58;
constexpr int BottomGap = 5;
// Dynamic property holding a button's conversation key; an empty string marks the button as free.
const char* const NodeProperty = "Node";

QPushButton* MakeLinkLabel(const QString& caption, QWidget* parent)
{
    auto* label = new QPushButton(caption, parent);
    label->setFlat(true);
    label->setCursor(Qt::PointingHandCursor);
    label->setFont(QFont(QStringLiteral("宋体"), 9));
    label->setStyleSheet(QStringLiteral("QPushButton { color: blue; border: none; }"));
    return label;
}

} // namespace

TForm_ShowSimpleArriveMessage::TForm_ShowSimpleArriveMessage(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Form_ShowSimpleArriveMessage"));
    setWindowTitle(QStringLiteral("新消息"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    setFixedSize(PopupWidth, 83);
    Label_ignore = MakeLinkLabel(QStringLiteral("预览"), this);
    Label_SeeAll = MakeLinkLabel(QStringLiteral("查看全部"), this);
    // Matches height - 45 for the starting height of 83, the rule LayoutButtons keeps.
    Label_ignore->setGeometry(20, 38, 60, 18);
    Label_SeeAll->setGeometry(110, 38, 70, 18);
    connect(Label_ignore, &QPushButton::clicked, this, [this] { PreviewClick(); });
    connect(Label_SeeAll, &QPushButton::clicked, this, [this] { SeeAllClick(); });

    Timer2 = new QTimer(this);
    // Not started here: mouse moves, leaving, or WM_HIDE_POPUP start it.
    Timer2->setInterval(HideDelayMs);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
}

QList<TForm_ShowSimpleArriveMessage::TNodeCount>
TForm_ShowSimpleArriveMessage::CollectPending(const QList<TNodeHandle>& entries, int maxRows)
{
    QList<TNodeCount> nodes;
    // Entries A,A,B,A,C with maxRows 2 give (A,2),(B,1): the loop stops at the third A, so neither
    // it nor C is counted. A maxRows of 0 gives an empty list.
    const int rows = qMin(int(entries.size()), maxRows);
    for (const TNodeHandle& node : entries) {
        if (nodes.size() >= rows)
            break;
        auto it =
            std::find_if(nodes.begin(), nodes.end(), [node](const TNodeCount& n) { return n.first == node; });
        if (it == nodes.end())
            nodes.append({node, 1});
        else
            ++it->second;
    }
    return nodes;
}

int TForm_ShowSimpleArriveMessage::MaxRows() const
{
    // The rows that leave the whole pop-up, frame and gap included, on the screen's free area.
    const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    // 768 is used only when no screen is known at all.
    const int height = screen ? screen->availableGeometry().height() : 768;
    const QMargins frame = placement::FrameMarginsOf(this);
    // With a free height of 1040 and a frame of 30+8: (1040-38-58-5)/22 = 42 rows; never below 0.
    return qMax(0, (height - frame.top() - frame.bottom() - FixedHeight - BottomGap) / RowPitch);
}

QList<TForm_ShowSimpleArriveMessage::TNodeHandle> TForm_ShowSimpleArriveMessage::PendingEntries() const
{
    // With no hook set, nothing is waiting.
    return PendingSource ? PendingSource() : QList<TNodeHandle>();
}

QList<TForm_ShowSimpleArriveMessage::TNodeHandle> TForm_ShowSimpleArriveMessage::DistinctNodes() const
{
    QList<TNodeHandle> nodes;
    for (const TNodeHandle& node : PendingEntries())
        if (!nodes.contains(node))
            nodes << node;
    return nodes;
}

TForm_ShowSimpleArriveMessage::TNodeHandle
TForm_ShowSimpleArriveMessage::NodeOf(const QAbstractButton* button)
{
    // A button that was never given a node reads as empty, that is, free.
    return button ? button->property(NodeProperty).toString() : TNodeHandle();
}

QList<QToolButton*> TForm_ShowSimpleArriveMessage::VisibleButtons() const
{
    QList<QToolButton*> visible;
    for (QToolButton* button : m_buttons)
        if (!button->isHidden())
            visible << button;
    return visible;
}

void TForm_ShowSimpleArriveMessage::CloseNow()
{
    // Stopping the timer first keeps a later tick from calling OnHidden after this close.
    Timer2->stop();
    close();
}

void TForm_ShowSimpleArriveMessage::RebuildList()
{
    const QList<TNodeCount> nodes = CollectPending(PendingEntries(), MaxRows());
    // With nothing to list (no entries, or no room for even one row) the pop-up closes instead of
    // showing empty.
    if (nodes.isEmpty()) {
        Timer2->stop();
        HideAndClose();
        return;
    }
    // Clearing every key lets GetFreeButton hand out the visible buttons again in m_buttons order
    // before any hidden one; buttons left without a key are hidden below.
    for (QToolButton* button : m_buttons)
        button->setProperty(NodeProperty, QString());
    for (int i = 0; i < nodes.size(); ++i)
        AssignButton(GetFreeButton(), nodes.at(i).first, nodes.at(i).second, i);
    for (QToolButton* button : m_buttons)
        if (NodeOf(button).isEmpty())
            button->hide();
    LayoutButtons();
}

void TForm_ShowSimpleArriveMessage::AssignButton(QToolButton* button, const TNodeHandle& node, int count,
                                                 int row)
{
    button->setProperty(NodeProperty, node);
    button->setToolTip(QString::number(count));
    // Row r sits at r*22+4, so row 2 is at y 48.
    button->move(ButtonLeft, row * RowPitch + ButtonTop);
    // Without the hook the caption is "新消息(n)"; NewMessage later rewrites the number after the
    // last '('.
    if (FitContactButton)
        FitContactButton(button, node);
    else
        button->setText(QStringLiteral("新消息(") + QString::number(count) + u')');
}

QToolButton* TForm_ShowSimpleArriveMessage::GetFreeButton()
{
    QToolButton* free = nullptr;
    // Visible free buttons come first, then hidden ones, then a new button; each is shown before
    // it is returned, so the caller must give it a key or hide it.
    for (QToolButton* button : m_buttons)
        if (!button->isHidden() && NodeOf(button).isEmpty()) {
            free = button;
            break;
        }
    if (!free)
        for (QToolButton* button : m_buttons)
            if (button->isHidden()) {
                free = button;
                break;
            }
    if (!free) {
        free = new QToolButton(this);
        free->setAutoRaise(true);
        free->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        free->setFont(QFont(QStringLiteral("宋体"), 9));
        free->setGeometry(ButtonLeft, ButtonTop, ButtonWidth, ButtonHeight);
        connect(free, &QToolButton::clicked, this, [this, free] { ButtonClick(free); });
        m_buttons << free;
    }
    free->show();
    return free;
}

void TForm_ShowSimpleArriveMessage::LayoutButtons()
{
    // The height counts only visible buttons: 3 rows give 3*22+58 = 124, with the links at y 79.
    const int height = int(VisibleButtons().size()) * RowPitch + FixedHeight;
    setFixedSize(PopupWidth, height);
    Label_ignore->move(Label_ignore->x(), height - 45);
    Label_SeeAll->move(Label_SeeAll->x(), height - 45);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the frame's current x and puts its bottom 5 pixels above the free area's bottom.
        placement::PlaceFrameBottomLeft(this, QPoint(frameGeometry().x(), area.bottom() - BottomGap), area);
    }
    // Checks the waiting entries rather than the buttons, so a pop-up with rows still closes once
    // nothing waits.
    if (PendingEntries().isEmpty())
        HideAndClose();
}

void TForm_ShowSimpleArriveMessage::HideAndClose()
{
    for (QToolButton* button : m_buttons)
        button->hide();
    close();
}

void TForm_ShowSimpleArriveMessage::closeEvent(QCloseEvent* event)
{
    for (QToolButton* button : m_buttons)
        button->hide();
    QWidget::closeEvent(event);
}

void TForm_ShowSimpleArriveMessage::ButtonClick(QToolButton* button)
{
    const TNodeHandle node = NodeOf(button);
    if (!node.isEmpty() && OpenNodeConversation)
        OpenNodeConversation(node);
    // The button is freed whether or not the hook took the node's entries; if they still wait,
    // RebuildList lists them again.
    button->setProperty(NodeProperty, QString());
    button->hide();
    RebuildList();
}

void TForm_ShowSimpleArriveMessage::SeeAllClick()
{
    // Busy keeps NewMessage from adding rows while the hooks run.
    Busy = true;
    // DistinctNodes is evaluated once before the loop, so entries the hooks remove do not change
    // the nodes walked.
    for (const TNodeHandle& node : DistinctNodes()) {
        if (RemovePending)
            RemovePending(node);
        if (OpenNodeConversation)
            OpenNodeConversation(node);
    }
    Timer2->stop();
    if (isVisible())
        HideAndClose();
    Busy = false;
}

void TForm_ShowSimpleArriveMessage::PreviewClick()
{
    if (!PreviewNodes)
        return; // the program always gives the preview (CreateArrivalPopup)
    Busy = true;
    PreviewNodes(DistinctNodes());
    Timer2->stop();
    if (isVisible())
        HideAndClose();
    Busy = false;
}

void TForm_ShowSimpleArriveMessage::Timer2Timer()
{
    // While the cursor is over any widget of this pop-up it stays open, and the timer checks again
    // on the next tick.
    const QWidget* under = QApplication::widgetAt(QCursor::pos());
    if (under && under->window() == this)
        return;
    if (isVisible())
        HideAndClose();
    Timer2->stop();
    // Called once per timer run, even when the pop-up was already hidden.
    if (OnHidden)
        OnHidden();
}

void TForm_ShowSimpleArriveMessage::mouseMoveEvent(QMouseEvent* event)
{
    // Starting only when idle keeps further moves from pushing the hide back; the first check
    // comes 800 ms after the first move.
    if (!Timer2->isActive())
        Timer2->start();
    QWidget::mouseMoveEvent(event);
}

void TForm_ShowSimpleArriveMessage::leaveEvent(QEvent* event)
{
    if (!Timer2->isActive())
        Timer2->start();
    QWidget::leaveEvent(event);
}

void TForm_ShowSimpleArriveMessage::NewMessage(const TNodeHandle& node)
{
    // While Busy, or for an empty key, the message is not listed.
    if (Busy || node.isEmpty())
        return;
    for (QToolButton* button : VisibleButtons()) {
        if (NodeOf(button) != node)
            continue;
        // With tip "3" and caption "Team(3)" this gives "Team(4)"; a caption without '(' gets
        // "(4)" appended.
        const int count = button->toolTip().toInt() + 1;
        button->setToolTip(QString::number(count));
        const QString caption = button->text();
        const qsizetype open = caption.lastIndexOf(u'(');
        button->setText((open >= 0 ? caption.left(open + 1) : caption + u'(') + QString::number(count) +
                        u')');
        return;
    }
    // A full pop-up takes no more rows (the conversation still waits; 查看全部 opens it).
    if (VisibleButtons().size() >= MaxRows())
        return;
    QToolButton* button = GetFreeButton();
    // The new button is already counted among the visible ones, so this row is the one below those
    // already shown.
    AssignButton(button, node, 1, int(VisibleButtons().size()) - 1);
    LayoutButtons();
}

void TForm_ShowSimpleArriveMessage::MeetingRemoved(const TNodeHandle& node)
{
    if (node.isEmpty())
        return;
    for (QToolButton* button : VisibleButtons()) {
        if (NodeOf(button) != node)
            continue;
        // The node's button is hidden and freed, then the list is rebuilt from the waiting entries
        // so the remaining rows close up; a node without a row changes nothing.
        button->hide();
        button->setProperty(NodeProperty, QString());
        RebuildList();
        return;
    }
}

bool TForm_ShowSimpleArriveMessage::event(QEvent* event)
{
    // Only the three pop-up messages are handled here; every other event goes on to QWidget.
    if (DispatchWindowMessage(event, [this](TWindowMessageEvent& m) {
            switch (m.message()) {
            case WM_NEW_MESSAGE:
                // An absent record does nothing, but the message still counts as handled.
                if (const auto key = m.TakeRecord<TNodeHandle>())
                    NewMessage(*key);
                return true;
            case WM_MEETING_REMOVED:
                if (const auto key = m.TakeRecord<TNodeHandle>())
                    MeetingRemoved(*key);
                return true;
            case WM_HIDE_POPUP:
                // Starts the hide check as if the mouse had left; with the cursor over the pop-up
                // it stays open.
                Timer2->start();
                return true;
            default:
                return false;
            }
        }))
        return true;
    return QWidget::event(event);
}
