/*
 * Builds the month calendar dialog and the dialog that lists one day's reminders. FillMonth lays
 * out the month of SelectDate over the 38 cells, starting at the weekday column of the 1st, and
 * labels each cell with its festival or lunar text. ToSetSelectDate then highlights SelectDate and
 * rewrites the header. In calendar mode, QueryMonthReminders loads the month into Month and marks
 * the cells. ToSetPickMode must run before ToPickDate, because FillMonth and ToPickDate branch on
 * m_picker. Clicks on any widget of a cell reach eventFilter through its cellNumber property, and
 * every add, change or delete goes through an editor dialog followed by a reload.
 */
#include "mainwindow/DateCnCalendar.h"

#include "core/DataModule.h"
#include "core/QvDb.h"
#include "mainwindow/DateCn.h"
#include "mainwindow/ReminderEditor.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/WindowRegistry.h"
#include "platform/ui/WindowPlacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString TodayText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The reminder content is cut to its first 20 characters so the question stays short.
QString DeleteQuestion(const QString& content)
{
    return QStringLiteral("是否真的删除日程内容是：") + content.left(20);
}

void DeleteRow(int number)
{
    // Does nothing when the account has no database or no data. Otherwise the account's
    // TodayReminders is passed along with the reminder number.
    if (CurrentAccount().Database && CurrentAccount().Data)
        reminder::DeleteReminder(*CurrentAccount().Database, CurrentAccount().Database->UserConnection,
                                 number, CurrentAccount().Data->TodayReminders);
}

// Returns false without a database; otherwise returns the result of LoadDayReminders, queried with
// the application clock's current time.
bool LoadDay(const QDate& day, reminder::TDayQueryForm form, TReminderRecords& out)
{
    if (!CurrentAccount().Database)
        return false;
    return reminder::LoadDayReminders(*CurrentAccount().Database, CurrentAccount().Database->UserConnection,
                                      day, form, AppClock().now(), out);
}

} // namespace

TFDataCn::TFDataCn(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("日期"));
    auto* layout = new QVBoxLayout(this);
    auto* nav = new QHBoxLayout;
    // Each button's pair is the (years, months) step handed to Navigate.
    const std::pair<const char*, std::pair<int, int>> steps[4] = {
        {"上一年", {-1, 0}}, {"上一月", {0, -1}}, {"下一月", {0, 1}}, {"下一年", {1, 0}}};
    HeaderLabel = new QLabel(this);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(steps[i].first), this);
        const auto step = steps[i].second;
        connect(b, &QPushButton::clicked, this, [this, step] { Navigate(step.first, step.second); });
        nav->addWidget(b);
        // The header label goes in after the second button, so it sits between the month buttons,
        // and its stretch of 1 takes the spare width.
        if (i == 1)
            nav->addWidget(HeaderLabel, 1, Qt::AlignCenter);
    }
    layout->addLayout(nav);

    auto* grid = new QGridLayout;
    const char* weekdays[7] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    for (int c = 0; c < 7; ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(weekdays[c]), this), 0, c, Qt::AlignCenter);
    // 38 cells cover the largest month. A 31-day month whose 1st is a Saturday starts in cell 7
    // and ends in cell 37, which is grid row 1 + 36 / 7 = 6.
    for (int i = 0; i < CellCount; ++i) {
        TDayCell& cell = Cells[static_cast<size_t>(i)];
        cell.Frame = new QFrame(this);
        cell.Frame->setFrameShape(QFrame::Box);
        cell.Frame->setMinimumSize(80, 56);
        auto* v = new QVBoxLayout(cell.Frame);
        v->setContentsMargins(2, 1, 2, 1);
        v->setSpacing(0);
        cell.Mark = new QLabel(cell.Frame);
        cell.Mark->setStyleSheet(QStringLiteral("color: blue"));
        cell.Number = new QLabel(cell.Frame);
        QFont bold = cell.Number->font();
        bold.setBold(true);
        cell.Number->setFont(bold);
        cell.Number->setAlignment(Qt::AlignCenter);
        cell.Festival = new QLabel(cell.Frame);
        cell.Festival->setAlignment(Qt::AlignCenter);
        v->addWidget(cell.Mark);
        v->addWidget(cell.Number);
        v->addWidget(cell.Festival);
        // Every widget of the cell carries the 1-based cell number and is filtered, so a press on
        // any of its labels selects that cell.
        for (QObject* o : {static_cast<QObject*>(cell.Frame), static_cast<QObject*>(cell.Mark),
                           static_cast<QObject*>(cell.Number), static_cast<QObject*>(cell.Festival)}) {
            o->setProperty("cellNumber", i + 1);
            o->installEventFilter(this);
        }
        // Grid row 0 holds the weekday names, so the cell rows start at 1.
        grid->addWidget(cell.Frame, 1 + i / 7, i % 7);
    }
    layout->addLayout(grid);

    m_pickPanel = new QWidget(this);
    auto* pick = new QHBoxLayout(m_pickPanel);
    auto* ok = new QPushButton(QStringLiteral("确定"), m_pickPanel);
    auto* cancel = new QPushButton(QStringLiteral("取消"), m_pickPanel);
    pick->addStretch();
    pick->addWidget(ok);
    pick->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_calendarPanel = new QWidget(this);
    auto* commands = new QHBoxLayout(m_calendarPanel);
    commands->addStretch();
    // A null handler marks the close button, which is wired to close() instead.
    const std::pair<const char*, void (TFDataCn::*)()> buttons[4] = {{"添加", &TFDataCn::AddClick},
                                                                     {"修改", &TFDataCn::ModifyClick},
                                                                     {"删除", &TFDataCn::DeleteClick},
                                                                     {"关闭", nullptr}};
    for (const auto& [text, handler] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(text), m_calendarPanel);
        commands->addWidget(b);
        if (handler)
            connect(b, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
        else
            connect(b, &QPushButton::clicked, this, &QWidget::close);
    }
    layout->addWidget(m_pickPanel);
    layout->addWidget(m_calendarPanel);
}

TFDataCn::~TFDataCn()
{
    // Only calendar mode is registered, by OpenReminderCalendar, so only that mode removes its
    // entry here.
    if (!m_picker) {
        if (TWindowRegistry* windows = OpenWindowsRegistry())
            windows->Remove(QString::fromUtf8(CalendarCaption), HandleOf(this));
    }
}

void TFDataCn::ToSetPickMode(bool picker)
{
    m_picker = picker;
    // Exactly one of the two button panels is visible. Reminder marks are hidden in picker mode,
    // and QueryMonthReminders later shows them only for days that have a hint.
    m_pickPanel->setVisible(picker);
    m_calendarPanel->setVisible(!picker);
    for (TDayCell& cell : Cells)
        cell.Mark->setVisible(!picker);
}

// ToPickDate hands back `shown` on cancel, so the result is false only when the returned date is
// invalid.
bool PickLunarDate(QWidget* owner, const QDate& shown, QDate* picked, QString* lunar)
{
    TFDataCn calendar(owner);
    calendar.ToSetPickMode(true);
    const QDate date = calendar.ToPickDate(shown);
    if (!date.isValid())
        return false;
    *picked = date;
    *lunar = LunarDateText(date);
    return true;
}

QDate TFDataCn::ToPickDate(const QDate& date)
{
    // In calendar mode the dialog is shown non-modally and the given date comes straight back. In
    // picker mode exec() blocks, and on accept the return is SelectDate as the clicks changed it;
    // otherwise it is the original date.
    SelectDate = date;
    FillMonth();
    if (!m_picker) {
        show();
        return date;
    }
    if (exec() == QDialog::Accepted) {
        PickedLunarText = LunarDateText(SelectDate);
        return SelectDate;
    }
    return date;
}

void TFDataCn::FillMonth()
{
    const QDate first(SelectDate.year(), SelectDate.month(), 1);
    // Qt numbers weekdays 1 Monday to 7 Sunday, so % 7 + 1 moves Sunday to 1. A month starting on
    // a Wednesday (3) gives w = 4, putting day 1 in cell 4.
    const int w = first.dayOfWeek() % 7 + 1; // 1 Sunday .. 7 Saturday
    const int n = first.daysInMonth();
    for (int i = 1; i <= CellCount; ++i) {
        TDayCell& cell = Cells[static_cast<size_t>(i - 1)];
        // Cell w holds day 1, so cell i holds day i - w + 1. Cells before the 1st or after the
        // last day get a d outside 1..n and are hidden.
        const int d = i - w + 1;
        const bool visible = d >= 1 && d <= n;
        cell.Frame->setVisible(visible);
        // Hidden cells get an invalid date, so selection and reminder marking skip them.
        cell.Date = visible ? first.addDays(d - 1) : QDate();
        if (!visible)
            continue;
        const QString festival = FestivalText(cell.Date);
        // A festival name wins over the lunar date. Both texts may be empty outside 1901..2050.
        cell.Festival->setText(festival.isEmpty() ? LunarDateText(cell.Date) : festival);
        cell.Number->setText(QString::number(d));
        // Old marks and tooltips are cleared here. In calendar mode QueryMonthReminders sets them
        // again.
        cell.Mark->clear();
        cell.Frame->setToolTip(QString());
    }
    // Cell 0 keeps SelectDate and only recolours the cells and rewrites the header.
    ToSetSelectDate(0);
    if (!m_picker)
        QueryMonthReminders();
}

void TFDataCn::ToSetSelectDate(int cell)
{
    // A number outside 1..CellCount, or a hidden cell, leaves SelectDate as it is.
    if (cell >= 1 && cell <= CellCount && Cells[static_cast<size_t>(cell - 1)].Date.isValid())
        SelectDate = Cells[static_cast<size_t>(cell - 1)].Date;
    for (TDayCell& c : Cells) {
        // A style sheet repolishes the label: set only what changes.
        const QString colour =
            c.Date == SelectDate ? QStringLiteral("color: red") : QStringLiteral("color: black");
        if (c.Number->styleSheet() != colour)
            c.Number->setStyleSheet(colour);
    }
    // The header reads, for example, "2024年3月5日" followed by two spaces and the lunar header text.
    HeaderLabel->setText(SelectDate.toString(QStringLiteral("yyyy年M月d日")) + QStringLiteral("  ") +
                         LunarHeaderText(SelectDate));
}

void TFDataCn::ToOk()
{
    if (m_picker)
        accept();
    else
        ModifyClick();
}

void TFDataCn::Navigate(int years, int months)
{
    // Qt clamps the day to the end of the target month. Stepping 31 January 2024 by one month
    // gives 29 February 2024, and FillMonth then shows February.
    SelectDate = SelectDate.addYears(years).addMonths(months);
    FillMonth();
}

void TFDataCn::QueryMonthReminders()
{
    const QDateTime now = AppClock().now();
    const QDate first(SelectDate.year(), SelectDate.month(), 1);
    // Month is cleared first, so the marks come only from this load.
    Month.Clear();
    // A missing database or a failed load shows the open-failed message, but the marking loop
    // below still runs.
    if (!CurrentAccount().Database ||
        !reminder::LoadMonthReminders(*CurrentAccount().Database, CurrentAccount().Database->UserConnection,
                                      first, now.date(), now, Month))
        TSkinMessage::Show(this, QString::fromUtf8(reminder::OpenFailedText));
    for (TDayCell& cell : Cells) {
        // Month is keyed by day of month, so only cells of the loaded month are looked up.
        if (!cell.Date.isValid() || cell.Date.month() != first.month())
            continue;
        const QString hint = Month.Hint(cell.Date.day());
        cell.Frame->setToolTip(hint);
        cell.Mark->setVisible(!hint.isEmpty());
        // The mark shows the first 10 characters of the hint; the tooltip shows it whole.
        cell.Mark->setText(hint.left(10));
    }
}

void TFDataCn::AddClick()
{
    TForm_ManageSchedule editor(this);
    // The editor is prefilled with the selected date as yyyy-MM-dd, and the month is reloaded
    // unless the editor is rejected.
    editor.SetDateText(TodayText(SelectDate));
    if (editor.exec() != QDialog::Rejected)
        QueryMonthReminders();
}

void TFDataCn::ModifyClick()
{
    // No reminders shows a message. One reminder opens the editor directly and reloads whatever
    // the editor returns. Several open the day list, and the month reloads only if that list
    // changed something.
    const TReminderRecords list = Month.Records(SelectDate.day());
    if (list.empty()) {
        TSkinMessage::Show(this, QString::fromUtf8(NoReminderText));
        return;
    }
    if (list.size() == 1) {
        TForm_ManageSchedule editor(this);
        editor.LoadReminder(*list.front());
        editor.exec();
        QueryMonthReminders();
        return;
    }
    TForm_ManageScheduleDetail detail;
    detail.ShowDay(list, SelectDate);
    if (detail.Changed)
        QueryMonthReminders();
}

void TFDataCn::DeleteClick()
{
    const TReminderRecords list = Month.Records(SelectDate.day());
    if (list.empty()) {
        TSkinMessage::Show(this, QString::fromUtf8(NoReminderText));
        return;
    }
    // Several reminders go to the day list for deletion; a single one is deleted here after a yes
    // to the confirmation.
    if (list.size() > 1) {
        TForm_ManageScheduleDetail detail;
        detail.ShowDay(list, SelectDate);
        if (detail.Changed)
            QueryMonthReminders();
        return;
    }
    if (TSkinMessage::Show(this, DeleteQuestion(list.front()->Content), TMessageKind::Question) != mrYes)
        return;
    DeleteRow(list.front()->Number);
    QueryMonthReminders();
}

bool TFDataCn::eventFilter(QObject* watched, QEvent* event)
{
    const QVariant cell = watched->property("cellNumber");
    if (cell.isValid()) {
        // A press selects the cell. A double click selects it and then runs ToOk, which accepts in
        // picker mode and modifies in calendar mode. Both events are consumed.
        if (event->type() == QEvent::MouseButtonPress) {
            ToSetSelectDate(cell.toInt());
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            ToSetSelectDate(cell.toInt());
            ToOk();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFDataCn::closeEvent(QCloseEvent* event)
{
    // The month's reminders are dropped on close.
    Month.Clear();
    QDialog::closeEvent(event);
}

QDate PickDateCn(QWidget* owner, const QDate& date, QString* lunarText)
{
    TFDataCn picker(owner);
    picker.ToSetPickMode(true);
    const QDate picked = picker.ToPickDate(date);
    // PickedLunarText is set only on accept, so a cancel hands back the new dialog's empty text.
    if (lunarText)
        *lunarText = picker.PickedLunarText;
    return picked;
}

void OpenReminderCalendar(QWidget* owner)
{
    const QString key = QString::fromUtf8(TFDataCn::CalendarCaption);
    TWindowRegistry* windows = OpenWindowsRegistry();
    if (windows) {
        // A calendar already registered under the caption is brought forward instead of opening a
        // second one.
        if (auto* open = qobject_cast<QWidget*>(WindowOf(windows->Find(key)))) {
            placement::BringForward(open);
            return;
        }
    }
    auto* calendar = new TFDataCn(owner);
    // The calendar deletes itself on close, and its destructor then removes the registry entry
    // added below. Without a registry, each call opens an unregistered calendar.
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setWindowTitle(key);
    calendar->ToSetPickMode(false);
    if (windows)
        windows->Add(key, HandleOf(calendar));
    // In calendar mode ToPickDate shows the dialog on today and returns at once.
    calendar->ToPickDate(AppClock().now().date());
}

TForm_ManageScheduleDetail::TForm_ManageScheduleDetail(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("查看日程"));
    auto* layout = new QVBoxLayout(this);
    DayLabel = new QLabel(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setWordWrap(true);
    layout->addWidget(DayLabel);
    layout->addWidget(ListBox1);
    auto* row = new QHBoxLayout;
    const std::pair<const char*, void (TForm_ManageScheduleDetail::*)()> buttons[4] = {
        {"添加", &TForm_ManageScheduleDetail::AddClick},
        {"修改", &TForm_ManageScheduleDetail::ModifyClick},
        {"删除", &TForm_ManageScheduleDetail::DeleteClick},
        {"关闭", nullptr}};
    for (const auto& [text, handler] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        row->addWidget(b);
        // A null handler marks the close button, which rejects the dialog.
        if (handler)
            connect(b, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
        else
            connect(b, &QPushButton::clicked, this, &QDialog::reject);
    }
    layout->addLayout(row);
}

TForm_ManageScheduleDetail::~TForm_ManageScheduleDetail() = default;

void TForm_ManageScheduleDetail::Fill(const TReminderRecords& list)
{
    ListBox1->clear();
    Items.clear();
    for (const auto& r : list) {
        // Each record is copied into Items in list order, so a list row number indexes Items
        // directly.
        Items.push_back(std::make_unique<TRemainSchedule>(*r));
        // Each row reads "HH:mm" of the remind time, a space, then the content.
        auto* item = new QListWidgetItem(r->RemindTime.toString(QStringLiteral("HH:mm")) + u' ' + r->Content);
        item->setSizeHint(QSize(0, 57));
        ListBox1->addItem(item);
    }
}

int TForm_ManageScheduleDetail::ShowDay(const TReminderRecords& list, const QDate& date)
{
    Day = date;
    Fill(list);
    DayLabel->setText(TodayText(date));
    // Runs the list modally and returns the exec() result.
    return exec();
}

void TForm_ManageScheduleDetail::Reload()
{
    // Changed is set before loading, so the caller reloads its month even when this load fails.
    // The day is read again from the database by Day and sorted by time.
    Changed = true;
    TReminderRecords list;
    if (!LoadDay(Day, reminder::TDayQueryForm::DayList, list))
        TSkinMessage::Show(this, QString::fromUtf8(reminder::OpenFailedText));
    reminder::SortByTime(list);
    Fill(list);
}

void TForm_ManageScheduleDetail::AddClick()
{
    TForm_ManageSchedule editor(this);
    // The new reminder's editor is prefilled with today's clock date, not with Day.
    editor.SetDateText(TodayText(AppClock().now().date()));
    if (editor.exec() != QDialog::Rejected)
        Reload();
}

void TForm_ManageScheduleDetail::ModifyClick()
{
    const int row = ListBox1->currentRow();
    // Without a selection currentRow() is -1, and nothing happens.
    if (row < 0 || row >= static_cast<int>(Items.size()))
        return;
    TForm_ManageSchedule editor(this);
    editor.LoadReminder(*Items[static_cast<size_t>(row)]);
    if (editor.exec() != QDialog::Rejected)
        Reload();
}

void TForm_ManageScheduleDetail::DeleteClick()
{
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= static_cast<int>(Items.size()))
        return;
    const TRemainSchedule& r = *Items[static_cast<size_t>(row)];
    // The selected reminder is deleted by its Number only after a yes, and the list is then
    // reloaded.
    if (TSkinMessage::Show(this, DeleteQuestion(r.Content), TMessageKind::Question) != mrYes)
        return;
    DeleteRow(r.Number);
    Reload();
}
