/*
 * Ties a line edit and a floating result list to a TQuickSearch. Text of two or more characters
 * starts a search, but only once SearchArmed shows the user actually typed or composed input.
 * Results fill the list, and a click, Enter or the search picture picks an entry and emits
 * contactChosen. Build creates the picture frame inside the top bar and places the list on the
 * window, repositioning it under the edit whenever results arrive. SearchColleagues turns the
 * colleague bar into the snapshot that searches run over.
 */
#include "mainwindow/QuickSearchBox.h"

#include "core/ContactRecords.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/ui/ImageEx.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

namespace {
// Each list item carries the line's kind and id in these roles, for the pick to read back.
constexpr int KindRole = Qt::UserRole;
constexpr int IdRole = Qt::UserRole + 1;
} // namespace

TQuickSearchBox::TQuickSearchBox(QLineEdit* edit, QListWidget* list, QObject* parent)
    : QObject(parent), m_edit(edit), m_list(list)
{
    // The prompt is real text, set before the textChanged connection so it starts no search.
    // Edit1Click clears text beginning with 搜索.
    m_edit->setText(QString::fromUtf8(Placeholder));
    m_list->hide();
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(&m_search, &TQuickSearch::resultsReady, this, &TQuickSearchBox::ShowFindResults);
    connect(m_list, &QListWidget::itemClicked, this, [this] { FindResultListListBoxClick(); });
    // With tracking on, hovering makes an item current, so a following Enter or click picks the
    // item under the mouse.
    m_list->setMouseTracking(true);
    connect(m_list, &QListWidget::itemEntered, this,
            [this](QListWidgetItem* item) { m_list->setCurrentItem(item); });
}

std::unique_ptr<TQuickSearchBox> TQuickSearchBox::Build(QWidget* window, QWidget* topBar)
{
    // The frame: left end, the box over the centre picture, the search button.
    auto* frame = new QWidget(topBar);
    frame->setObjectName(QStringLiteral("SearchFrame"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto picture = [frame](const char* name) {
        auto* image = new TImageEx(frame);
        image->setObjectName(QString::fromLatin1(name));
        image->setScaledContents(true);
        return image;
    };
    TImageEx* left = picture("Image_FindLeft");
    TImageEx* centre = picture("Image_FindCenter");
    TImageEx* right = picture("Image_FindRight");
    right->setToolTip(QStringLiteral("搜索"));
    right->setCursor(Qt::PointingHandCursor);
    auto* inside = new QHBoxLayout(centre);
    inside->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(centre);
    edit->setObjectName(QStringLiteral("Edit1"));
    edit->setMinimumWidth(90);
    inside->addWidget(edit);
    row->addWidget(left);
    row->addWidget(centre, 1);
    row->addWidget(right);
    row->addStretch(); // the pictures stay together when the bar is wider than the box
    // The frame is inserted only when the top bar has a horizontal layout; otherwise it stays an
    // unplaced child of the bar.
    if (auto* top = qobject_cast<QHBoxLayout*>(topBar->layout()))
        top->insertWidget(1, frame, 1);
    // The list is a child of the window rather than the frame, so it can float over the widgets
    // below the bar.
    auto* list = new QListWidget(window);
    list->setObjectName(QStringLiteral("FindResultList"));
    list->setFrameShape(QFrame::Box);
    auto box = std::make_unique<TQuickSearchBox>(edit, list);
    box->m_left = left;
    box->m_centre = centre;
    box->m_right = right;
    TQuickSearchBox* self = box.get();
    // The left and centre pictures only report the click; the right picture also submits the
    // current pick.
    left->OnClick = centre->OnClick = [self](TImageEx*) { emit self->frameClicked(); };
    right->OnClick = [self](TImageEx*) {
        emit self->frameClicked();
        self->Image_FindRightClick();
    };
    // This handler is connected after the constructor's ShowFindResults, so it runs once the list
    // is filled. The list sits just below the edit, reaches to 4 pixels short of the window's
    // right edge, and is never narrower than the edit. Its height is rows×(font height+4)+6; three
    // rows with a 14-pixel font give 60.
    connect(&box->m_search, &TQuickSearch::resultsReady, window, [window, edit, list] {
        const QPoint below = edit->mapTo(window, QPoint(0, edit->height()));
        const int rows = qMax(1, list->count());
        list->setGeometry(below.x(), below.y(), qMax(edit->width(), window->width() - below.x() - 4),
                          rows * (window->fontMetrics().height() + 4) + 6);
    });
    return box;
}

QWidget* TQuickSearchBox::Frame() const
{
    // Boxes made by Build return the whole picture frame; any other box returns just the edit.
    return m_centre ? m_centre->parentWidget() : m_edit;
}

void TQuickSearchBox::SetFramePictures(const QString& left, const QString& centre, const QString& right)
{
    // Only boxes made by Build have pictures to load.
    if (!m_centre)
        return;
    const auto load = [](TImageEx* image, const QString& file) {
        QPixmap picture;
        // A missing or unloadable file leaves that picture, and its size, unchanged.
        if (file.isEmpty() || !QFile::exists(file) || !picture.load(file))
            return QSize();
        image->setPixmap(picture);
        return picture.size();
    };
    if (const QSize size = load(m_left, left); size.isValid())
        m_left->setFixedSize(size);
    if (const QSize size = load(m_right, right); size.isValid())
        m_right->setFixedSize(size);
    if (const QSize size = load(m_centre, centre); size.isValid()) {
        // The box lies on the picture, without a frame or room above and below its text; a
        // picture lower than the text stretches to it.
        m_edit->setFrame(false);
        m_edit->setStyleSheet(
            QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0px 3px; }"));
        m_centre->setFixedHeight(std::max(size.height(), m_edit->sizeHint().height()));
        m_centre->setMaximumWidth(size.width());
    }
}

QList<TSearchColleague> SearchColleagues(TUCGroupBar& bar)
{
    QList<TSearchColleague> list;
    TMemberList members;
    // Only entries that AsFriend accepts become search colleagues.
    bar.GetMemberList(members, nullptr, true);
    list.reserve(members.size());
    for (const TMemberEntry& m : members)
        if (const TFriendUser* f = AsFriend(m.Data))
            list.append({f->ID, f->Name, f->Mobile, f->Phone, f->GroupName});
    return list;
}

bool TQuickSearchBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        // Keys that Edit1KeyDown handles are swallowed; all others reach the edit and may change
        // its text.
        if (event->type() == QEvent::KeyPress && Edit1KeyDown(static_cast<QKeyEvent*>(event)->key()))
            return true;
        if (event->type() == QEvent::MouseButtonPress)
            Edit1Click();
        // Chinese text arrives from the input method, not as key presses.
        if (event->type() == QEvent::InputMethod)
            SearchArmed = true;
    }
    return QObject::eventFilter(watched, event);
}

void TQuickSearchBox::Edit1Click()
{
    if (m_edit->text().startsWith(QStringLiteral("搜索")))
        m_edit->clear();
    // Clicking the box counts as the start of typing, so the customer index is loaded now.
    m_search.Prepare();
}

bool TQuickSearchBox::Edit1KeyDown(int key)
{
    switch (key) {
    case Qt::Key_Up:
        // Up and Down move the list selection and never reach the edit's cursor.
        if (m_list->currentRow() > 0)
            m_list->setCurrentRow(m_list->currentRow() - 1);
        return true;
    case Qt::Key_Down:
        if (m_list->currentRow() + 1 < m_list->count())
            m_list->setCurrentRow(m_list->currentRow() + 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Image_FindRightClick();
        return true;
    case Qt::Key_Escape:
        StopAndHide();
        return true;
    default:
        // Any other key arms searching, so the text change it causes starts one.
        SearchArmed = true;
        return false;
    }
}

void TQuickSearchBox::Edit1Change()
{
    // Searching starts at the second character; shorter text hides the list.
    if (m_edit->text().size() > 1) {
        // The cancel also applies when searching is not armed, so a result for earlier text cannot
        // appear after text was set by a pick.
        m_search.Cancel();
        if (SearchArmed)
            m_search.Start(m_edit->text());
        return;
    }
    // Empty or one-character text stops the search and empties and hides the list.
    StopAndHide();
    m_list->clear();
    // The first character: the customers are read now if they changed, not at the second.
    if (!m_edit->text().isEmpty())
        m_search.Prepare();
}

void TQuickSearchBox::ShowFindResults(const QList<TSearchLine>& lines)
{
    m_list->clear();
    for (const TSearchLine& line : lines) {
        QString text = line.DisplayText();
        text.replace(QChar(0xFF), QStringLiteral("  "));
        auto* item = new QListWidgetItem(text, m_list);
        // Colleagues are shown red and customers blue.
        item->setForeground(line.Kind == 1 ? QColor(Qt::red) : QColor(Qt::blue));
        item->setData(KindRole, line.Kind);
        item->setData(IdRole, line.Id);
    }
    m_list->raise();
    // An empty result hides the list instead of showing an empty box.
    m_list->setVisible(m_list->count() > 0);
}

void TQuickSearchBox::FindResultListListBoxClick()
{
    if (m_list->count() == 0)
        return;
    // Without a current item, the first row is taken.
    QListWidgetItem* item = m_list->currentItem() ? m_list->currentItem() : m_list->item(0);
    SearchArmed = false; // the text set below starts no search
    const int kind = item->data(KindRole).toInt();
    const QString id = item->data(IdRole).toString();
    // The edit shows the picked line's display text; the id and kind are also stored as properties
    // on the edit.
    m_edit->setText(item->text());
    m_edit->setProperty("helpKeyword", id);
    m_edit->setProperty("tag", kind);
    m_list->hide();
    emit contactChosen(kind, id);
}

void TQuickSearchBox::Image_FindRightClick()
{
    // Enter and the search picture act only on a visible, non-empty list, selecting the first row
    // when nothing is current.
    if (!m_list->isVisible() || m_list->count() == 0)
        return;
    SearchArmed = false;
    if (!m_list->currentItem())
        m_list->setCurrentRow(0);
    FindResultListListBoxClick();
}

void TQuickSearchBox::StopAndHide()
{
    m_search.Cancel();
    m_list->hide();
}
