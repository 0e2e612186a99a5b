/*
 * Turns the account's prepaid amounts into six text lines and shows them in a frameless,
 * always-on-top tool-tip window beside the cursor. BalanceOf copies the amounts from the client,
 * BalanceLines formats them, and ShowAt writes the lines into the six labels made by the
 * constructor before it places and shows the window. The window is shown without activating, so
 * the main window keeps the focus.
 */
#include "mainwindow/BalancePopup.h"

#include "core/U_BaseClass.h"
#include "mainwindow/HoverCard.h"

#include <QLabel>
#include <QScreen>

namespace {

// The value that marks an allowance as unlimited. Every line except the money line is compared
// with it.
constexpr qint64 Unlimited = 2147483647;

// Converts thousandths of a yuan to yuan with three decimals, so 12345 becomes "12.345".
QString money(qint64 thousandths)
{
    return QString::number(double(thousandths) / 1000.0, 'f', 3);
}

} // namespace

TBalanceAmounts BalanceOf(const TQvClient& client)
{
    return {client.MoneyBalance, client.SmsBalance,  client.VoiceSmsBalance,
            client.FaxBalance,   client.VoipBalance, client.VideoMeetingCount};
}

QStringList BalanceLines(const TBalanceAmounts& a)
{
    auto line = [](const QString& caption, qint64 value, const QString& shown, const QString& unit) {
        // An unlimited value shows its caption followed by two spaces, with no number and no unit.
        // Otherwise an SMS count of 150 shows the caption, then "150", then the unit.
        return value == Unlimited ? caption + QStringLiteral("  ") : caption + shown + unit;
    };
    return {
        QStringLiteral("账户余额：") + money(a.Money) + QStringLiteral("元"),
        line(QStringLiteral("    短信："), a.Sms, QString::number(a.Sms), QStringLiteral("条")),
        line(QStringLiteral("语音短信："), a.VoiceSms, QString::number(a.VoiceSms), QStringLiteral("条")),
        line(QStringLiteral("    传真："), a.Fax, QString::number(a.Fax), QStringLiteral("页")),
        line(QStringLiteral("网络电话："), a.Voip, money(a.Voip), QStringLiteral("元")),
        line(QStringLiteral("视频会议："), a.VideoMeetings, QString::number(a.VideoMeetings),
             QStringLiteral("次")),
    };
}

TForm_showfreemoney::TForm_showfreemoney(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_main(mainWindow)
{
    setObjectName(QStringLiteral("Form_showfreemoney"));
    // The pop-up appears without taking activation away from the window under the cursor.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(183, 120);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    setPalette(pal);
    // Six 17-pixel rows at these tops, with one label for each line of BalanceLines, in the same
    // order.
    const int tops[6] = {12, 28, 45, 62, 79, 96};
    for (int i = 0; i < 6; ++i) {
        Labels[i] = new QLabel(this);
        Labels[i]->setGeometry(30, tops[i], 150, 17);
    }
}

void TForm_showfreemoney::ShowAt(const TBalanceAmounts& amounts, QPoint cursor)
{
    const QStringList lines = BalanceLines(amounts);
    for (int i = 0; i < 6; ++i)
        Labels[i]->setText(lines[i]);
    // Without a screen, the placement assumes a width of 1024.
    const int screenWidth = screen() ? screen()->geometry().width() : 1024;
    move(PlaceBesideCursor(cursor, width(), m_main ? m_main->x() : 0, screenWidth));
    show();
    raise();
}
