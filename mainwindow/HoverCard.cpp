/*
 * Builds card texts for colleagues, customers, votes and meetings, and TForm_hint lays them out on
 * fixed labels. ShowFor places the card beside the cursor, shifts the text column by picture and
 * link, and shows or hides labels. HidePopup and the Leave event both hand over to Timer2, which
 * polls every 30 ms and hides the card once the cursor is off it. hideNow forgets the node and
 * calls OnHidden, so the same node can be shown again.
 */
#include "mainwindow/HoverCard.h"

#include "core/ContactRecords.h"
#include "platform/Gbk.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

QPoint PlaceBesideCursor(QPoint cursor, int popupWidth, int mainWindowLeft, int screenWidth)
{
    // Example: on a 1920-wide screen the threshold is 384. A main window at x 1500 puts the card
    // 232 pixels left of the cursor, and one at x 100 puts it 10 pixels to the right.
    const int left = mainWindowLeft > screenWidth / 5 ? cursor.x() - popupWidth : cursor.x() + 10;
    return {left, cursor.y() - 10};
}

THoverCardText ColleagueCardText(const TFriendUser& colleague, const QString& previousPresenceLine)
{
    THoverCardText t;
    t.picture = true;
    t.female = IsWoman(colleague);
    t.detailsLink = true;
    t.line1 = QStringLiteral("姓名：") + colleague.Name;
    t.line2 = QStringLiteral("手机：") + colleague.Mobile;
    t.line5 = QStringLiteral("电话：") + colleague.Phone;
    t.line6 = QStringLiteral("职务：") + colleague.Position;
    // Codes 1 and 2 both read offline. Codes outside 0, 1, 2, 3 and 5 fall to the default and keep
    // the previous line.
    switch (colleague.Status) {
    case 0:
        t.line3 = QStringLiteral("当前状态：在线");
        break;
    case 1:
    case 2:
        t.line3 = QStringLiteral("当前状态：离线");
        break;
    case 3:
        t.line3 = QStringLiteral("当前状态：离开");
        break;
    case 5:
        t.line3 = QStringLiteral("当前状态：手机");
        break;
    default:
        t.line3 = previousPresenceLine;
        break;
    }
    return t;
}

THoverCardText CustomerCardText(const TCustomerUser& customer)
{
    THoverCardText t;
    t.detailsLink = true;
    // line3 stays null here, and the label is hidden.
    t.line3Shown = false;
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    t.line1 = QStringLiteral("手机：") + customer.Mobile;
    t.line2 = QStringLiteral("生日：") + customer.Birthday.toString(dateFormat);
    t.line5 = QStringLiteral("电话：") + customer.Phone;
    t.line6 = QStringLiteral("到期时间：") + customer.ExpireTime.toString(dateFormat);
    return t;
}

THoverCardText VoteCardText(const QString& title, const QString& initiator, const QString& content)
{
    THoverCardText t;
    t.line1 = title;
    t.line2 = QStringLiteral("发起者：") + initiator;
    t.line3 = content;
    return t;
}

THoverCardText MeetingCardText(const QString& caption, const QString& creator, const QString& idList,
                               const std::function<QString(const QString& id)>& nameOf)
{
    int members = 0;
    QString names = QStringLiteral("与会人员：");
    // Only ids followed by a comma count; a trailing id without one is not read.
    const QStringList parts = idList.split(u',');
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QString name = nameOf(parts[i]);
        // A null name is neither counted nor listed. An empty name is counted but adds no text.
        if (name.isNull())
            continue;
        ++members;
        if (!name.isEmpty())
            names += name + u'、';
    }
    if (names.endsWith(u'、'))
        names.chop(1);
    // Length is counted by gbk::byteLength. Past 105, the text goes through gbk::truncate with 102
    // and "..." is appended.
    if (gbk::byteLength(names) > 105)
        names = gbk::truncate(names, 102) + QStringLiteral("...");
    THoverCardText t;
    // The count includes members whose names were empty.
    t.line1 = QStringLiteral("会议名称：%1(%2)").arg(caption).arg(members);
    t.line2 = QStringLiteral("  创建者：") + creator;
    t.line3 = names;
    return t;
}

TForm_hint::TForm_hint(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_main(mainWindow)
{
    setObjectName(QStringLiteral("Form_hint"));
    // Together with the ToolTip flag, the card appears without taking the focus from the trees.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Fixed size; width() here feeds PlaceBesideCursor.
    setFixedSize(232, 137);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    setPalette(pal);
    auto label = [this](int x, int y, int w, int h) {
        auto* l = new QLabel(this);
        l->setGeometry(x, y, w, h);
        return l;
    };
    Image1 = label(3, 10, 65, 65);
    Image1->setScaledContents(true);
    Label1 = label(78, 16, 150, 17);
    Label2 = label(78, 33, 129, 17);
    Label5 = label(78, 50, 131, 17);
    Label6 = label(78, 67, 131, 17);
    Label3 = label(6, 93, 218, 38);
    Label3->setWordWrap(true);
    Label4 = label(168, 111, 60, 17);
    Label4->setText(QStringLiteral("<a href=\"#\" style=\"color:blue\">详细资料</a>"));
    Label4->setCursor(Qt::PointingHandCursor);
    connect(Label4, &QLabel::linkActivated, this, [this] {
        if (OnDetails)
            OnDetails();
    });
    Timer2 = new QTimer(this);
    Timer2->setInterval(30);
    // The card hides only once a tick finds the cursor off it, so returning onto the card keeps it
    // open.
    connect(Timer2, &QTimer::timeout, this, [this] {
        if (!cursorOver()) {
            Timer2->stop();
            hideNow();
        }
    });
    installEventFilter(this);
}

void TForm_hint::ShowFor(const void* node, const THoverCardText& text, QPoint cursor)
{
    // A null node always refills. The same node while visible neither refills nor moves.
    if (node && node == m_node && isVisible())
        return;
    m_node = node;
    // Without a screen, a width of 1024 is assumed.
    const int screenWidth = screen() ? screen()->geometry().width() : 1024;
    move(PlaceBesideCursor(cursor, width(), m_main ? m_main->x() : 0, screenWidth));

    // Text column: 78 with a picture, 60 with only the details link, 9 with neither.
    const int x = text.picture ? 78 : (text.detailsLink ? 60 : 9);
    for (QLabel* l : {Label1, Label2, Label5, Label6})
        l->move(x, l->y());
    Image1->setVisible(text.picture);
    if (text.picture)
        Image1->setText(text.female ? QStringLiteral("♀") : QStringLiteral("♂"));
    Label1->setText(text.line1);
    Label2->setText(text.line2);
    const bool compact = !text.picture && !text.detailsLink;
    Label5->setVisible(!compact);
    Label6->setVisible(!compact);
    Label5->setText(text.line5);
    Label6->setText(text.line6);
    Label4->setVisible(text.detailsLink);
    Label3->setVisible(text.line3Shown);
    // Positions: compact (9,67), picture (9,111), link only (6,93).
    Label3->move(compact ? 9 : (text.picture ? 9 : 6), compact ? 67 : (text.picture ? 111 : 93));
    // A null line3 leaves the label's previous text, except on compact cards.
    if (!text.line3.isNull() || compact)
        Label3->setText(text.line3);
    show();
    raise();
}

bool TForm_hint::cursorOver() const
{
    return isVisible() && frameGeometry().contains(QCursor::pos());
}

void TForm_hint::HidePopup()
{
    // Over the card, Timer2 waits for the cursor to leave; otherwise the card hides at once.
    if (cursorOver()) {
        Timer2->start();
        return;
    }
    if (isVisible())
        hideNow();
}

void TForm_hint::hideNow()
{
    hide();
    m_node = nullptr;
    if (OnHidden)
        OnHidden();
}

bool TForm_hint::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the card starts the poll rather than hiding, so a brief exit and return keeps it.
    if (watched == this && event->type() == QEvent::Leave)
        Timer2->start();
    return QWidget::eventFilter(watched, event);
}
