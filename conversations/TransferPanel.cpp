/*
 * Draws transfer items and keeps them in a scrolling list. TWqWorkItem paints its icon and LabelA,
 * LabelB and LabelC itself, in rows stacked as icon, progress, status and links. It places its
 * QLabel links in Layout, which paintEvent runs on every paint, and it filters each link label: it
 * restyles the label on hover and press, and calls OnBtnClick with the link's tag on a left
 * release inside it. TWqItemPanel keeps the items by Tag in a vertical layout that ends in a
 * stretch, and passes each item's click on to its own OnBtnClick. TTransferPage holds the accept
 * bar and finds its panel among its direct children.
 */
#include "conversations/TransferPanel.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Position of a text of width w in [left, right] for an alignment 0 left, 1 centre, 2 right.
int alignedX(int align, int left, int right, int width, int gap)
{
    // Centre example: left 32, right 200, width 40 gives 32 + (168 - 40 + 1) / 2 = 96; any align
    // other than 0 or 1 is treated as right.
    switch (align) {
    case 0:
        return left + gap;
    case 1:
        return left + (right - left - width + 1) / 2;
    default:
        return right - gap - width;
    }
}

} // namespace

TWqWorkItem::TWqWorkItem(QWidget* parent) : QWidget(parent)
{
    // The link colours are read from the palette once, at construction.
    LinkColor = palette().color(QPalette::Active, QPalette::ButtonText);
    DisabledLinkColor = palette().color(QPalette::Disabled, QPalette::WindowText);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setFixedHeight(12);
    ProgressBar->setTextVisible(false);
    // The bar stays hidden until the owner shows it.
    ProgressBar->hide();
    // Enter on a link also sets focus (see eventFilter).
    setFocusPolicy(Qt::ClickFocus);
}

// Linear search returning the first match; tags stay unique because SetButton reuses an existing
// tag instead of adding another.
TItemButton* TWqWorkItem::button(int tag)
{
    for (TItemButton& b : Buttons)
        if (b.ButtonTag == tag)
            return &b;
    return nullptr;
}

const TItemButton* TWqWorkItem::Button(int tag) const
{
    for (const TItemButton& b : Buttons)
        if (b.ButtonTag == tag)
            return &b;
    return nullptr;
}

void TWqWorkItem::SetButton(const QString& caption, int tag)
{
    // For a known tag only the stored caption changes; the label shows it after the next Layout.
    if (TItemButton* b = button(tag)) {
        b->Caption = caption;
        return;
    }
    TItemButton b;
    b.Caption = caption;
    b.ButtonTag = tag;
    b.LinkLabel = new QLabel(caption, this);
    // eventFilter recognises link labels by this property and passes every other object to the
    // default handler.
    b.LinkLabel->setProperty("linkTag", tag);
    b.LinkLabel->setAttribute(Qt::WA_TranslucentBackground);
    b.LinkLabel->setCursor(Qt::PointingHandCursor);
    b.LinkLabel->installEventFilter(this);
    // A new link starts in LinkColor, without underline.
    setLinkStyle(b.LinkLabel, LinkColor, false);
    Buttons.push_back(b);
}

void TWqWorkItem::SetButtonEnabled(int tag, bool enabled)
{
    // An unknown tag is ignored; the label's enabled state follows at the next Layout.
    if (TItemButton* b = button(tag))
        b->IsEnabled = enabled;
}

void TWqWorkItem::Refresh()
{
    Layout();
    update();
}

void TWqWorkItem::setLinkStyle(QLabel* label, const QColor& colour, bool underline)
{
    label->setStyleSheet(
        QStringLiteral("color:%1;text-decoration:%2;background:transparent;")
            .arg(colour.name(), underline ? QStringLiteral("underline") : QStringLiteral("none")));
}

void TWqWorkItem::Layout()
{
    const QRect r = contentsRect();
    // The bar is centred in the progress row below the icon row: with rows 32 and 15 and a bar of
    // 12, y = top + 32 + (15 - 12 + 1) / 2 = top + 34.
    ProgressBar->setGeometry(r.left() + 1,
                             r.top() + IconRowHeight + (ProgressRowHeight - ProgressBar->height() + 1) / 2,
                             r.width() - 2, ProgressBar->height());
    const QFontMetrics fm(font());
    // total is the width of all captions plus one LinkSpacing between neighbours; tallest is the
    // font height once any link exists.
    int total = 0;
    int tallest = 0;
    for (const TItemButton& b : Buttons) {
        total += fm.horizontalAdvance(b.Caption);
        tallest = std::max(tallest, fm.height());
    }
    if (!Buttons.empty())
        total += (int(Buttons.size()) - 1) * LinkSpacing;
    int x = 0;
    // Right example: contents right edge + 1 = 300, spacing 10, total 100 gives x = 190. An
    // unknown LinkAlign uses MarginC as an absolute x.
    switch (LinkAlign) {
    case 0:
        x = r.left() + LinkSpacing;
        break;
    case 1:
        x = r.left() + (r.width() - total + 1) / 2;
        break;
    case 2:
        x = r.right() + 1 - LinkSpacing - total;
        break;
    default:
        x = MarginC;
    }
    // Links are centred in the link row, which lies below the icon, progress and status rows.
    const int y =
        r.top() + IconRowHeight + ProgressRowHeight + StatusRowHeight + (LinkRowHeight - tallest + 1) / 2;
    for (TItemButton& b : Buttons) {
        const int w = fm.horizontalAdvance(b.Caption);
        b.LinkLabel->setText(b.Caption);
        b.LinkLabel->setGeometry(x, y, w + 1, fm.height());
        b.LinkLabel->setVisible(true);
        b.LinkLabel->setEnabled(b.IsEnabled);
        // Disabled links get the disabled colour here; an enabled link keeps whatever style the
        // mouse events last gave it.
        if (!b.IsEnabled)
            setLinkStyle(b.LinkLabel, DisabledLinkColor, false);
        x += w + LinkSpacing;
    }
}

void TWqWorkItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = contentsRect();
    // The whole widget is filled, margins included, before anything is drawn.
    p.fillRect(rect(), palette().color(backgroundRole()));
    const QRect icon(r.left(), r.top(), IconRowHeight, IconRowHeight);
    if (!Picture.isNull())
        p.drawPixmap(icon, Picture);
    const QFontMetrics fm(font());
    const int iconRight = icon.right() + 1;
    // LabelA sits at the top beside the icon and LabelB sits on the icon row's bottom edge, both
    // aligned between the icon and the right edge.
    p.drawText(alignedX(AlignA, iconRight, r.right() + 1, fm.horizontalAdvance(LabelA), GapA),
               r.top() + fm.ascent(), LabelA);
    p.drawText(alignedX(AlignB, iconRight, r.right() + 1, fm.horizontalAdvance(LabelB), GapB),
               r.top() + IconRowHeight - fm.descent(), LabelB);
    const int widthC = fm.horizontalAdvance(LabelC);
    int xC = MarginC;
    // As with links, an AlignC outside 0 to 2 uses MarginC as an absolute x.
    if (AlignC == 0)
        xC = r.left() + MarginC;
    else if (AlignC == 1)
        xC = r.left() + (r.width() - widthC + 1) / 2;
    else if (AlignC == 2)
        xC = r.right() + 1 - MarginC - widthC;
    const int yC = r.top() + IconRowHeight + ProgressRowHeight + (StatusRowHeight - fm.height() + 1) / 2;
    p.drawText(xC, yC + fm.ascent(), LabelC);
    // Placing the links on each paint keeps them in line with the current size and captions.
    Layout();
}

bool TWqWorkItem::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label || !label->property("linkTag").isValid())
        return QWidget::eventFilter(watched, event);
    const int tag = label->property("linkTag").toInt();
    const TItemButton* b = Button(tag);
    // A tag that no longer matches any button is handled as a disabled link.
    const bool enabled = b && b->IsEnabled;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (enabled && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            setLinkStyle(label, Qt::blue, true);
        // Press and release are consumed, so the label itself never gets them.
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (enabled)
                setLinkStyle(label, LinkColor, true);
            // The click fires only when the release is still inside the label, so dragging off a
            // pressed link cancels it.
            if (enabled && OnBtnClick &&
                label->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
                OnBtnClick(this, tag); // may free this item later, never now
        }
        return true;
    case QEvent::Enter:
        setFocus();
        if (enabled)
            setLinkStyle(label, LinkColor, true);
        // Enter and Leave return false, so the label still receives them after restyling.
        return false;
    case QEvent::Leave:
        setLinkStyle(label, enabled ? LinkColor : DisabledLinkColor, false);
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

TWqItemPanel::TWqItemPanel(QWidget* parent) : QScrollArea(parent)
{
    // Resizable, so the body's width follows the viewport and items stretch across it.
    setWidgetResizable(true);
    m_body = new QWidget;
    m_body->setAutoFillBackground(true);
    QPalette pal = m_body->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_body->setPalette(pal);
    m_layout = new QVBoxLayout(m_body);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The trailing stretch keeps items packed at the top; AddItem inserts above it.
    m_layout->addStretch(1);
    setWidget(m_body);
}

TWqWorkItem* TWqItemPanel::FindItem(int tag) const
{
    for (TWqWorkItem* item : m_items)
        if (item->Tag == tag)
            return item;
    return nullptr;
}

TWqWorkItem* TWqItemPanel::AddItem(int tag)
{
    // A duplicate tag returns the existing item unchanged.
    if (TWqWorkItem* existing = FindItem(tag))
        return existing;
    auto* item = new TWqWorkItem(m_body);
    item->Tag = tag;
    // The panel's OnBtnClick is read at click time, so a handler set after items were added still
    // gets their clicks.
    item->OnBtnClick = [this](TWqWorkItem* sender, int t) {
        if (OnBtnClick)
            OnBtnClick(sender, t);
    };
    m_layout->insertWidget(m_layout->count() - 1, item); // below the others, above the stretch
    m_items.emplace_back(item);
    return item;
}

void TWqItemPanel::RemoveItem(int tag)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if ((*it)->Tag == tag) {
            TWqWorkItem* item = *it;
            m_items.erase(it);
            m_layout->removeWidget(item);
            item->hide();
            // deleteLater rather than delete, so an item whose own click led here is freed only
            // after its event has returned.
            item->deleteLater();
            return;
        }
    }
}

void TWqItemPanel::Clear()
{
    // Each pass removes the front item, so the loop ends when the list is empty.
    while (!m_items.empty())
        RemoveItem(m_items.front()->Tag);
}

std::vector<TWqWorkItem*> TWqItemPanel::Items() const
{
    // Returns a copy, so callers may remove items while walking it.
    return m_items;
}

void TWqItemPanel::wheelEvent(QWheelEvent* event)
{
    QScrollArea::wheelEvent(event);
    QScrollBar* bar = verticalScrollBar();
    // After the normal scroll, one more single step is taken in the wheel's direction, so each
    // notch moves further than the default.
    bar->triggerAction(event->angleDelta().y() < 0 ? QAbstractSlider::SliderSingleStepAdd
                                                   : QAbstractSlider::SliderSingleStepSub);
}

TTransferPage::TTransferPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    AcceptBar = new QWidget(this);
    auto* bar = new QHBoxLayout(AcceptBar);
    bar->setContentsMargins(2, 2, 2, 2);
    AcceptAllButton = new QPushButton(QStringLiteral("全部接收"), AcceptBar);
    SaveAllButton = new QPushButton(QStringLiteral("全部另存"), AcceptBar);
    bar->addWidget(AcceptAllButton);
    bar->addWidget(SaveAllButton);
    // Hidden here; the page never shows it itself.
    AcceptBar->hide();
    layout->addWidget(AcceptBar);
}

TWqItemPanel* TTransferPage::ItemPanel() const
{
    // Null until a TWqItemPanel is added as a direct child of the page.
    return findChild<TWqItemPanel*>(QString(), Qt::FindDirectChildrenOnly);
}

int TTransferPage::ItemCount() const
{
    const TWqItemPanel* panel = ItemPanel();
    return panel ? panel->Count() : 0;
}
