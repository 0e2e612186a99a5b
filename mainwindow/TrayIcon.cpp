/*
 * Wraps one optional QSystemTrayIcon, made only when a tray is available, and keeps the icon,
 * hint, visibility and cycling as state, so every setter works with or without the tray. Setters
 * store their value and call apply, which pushes the icon and tool tip to the tray. UpdateTimer
 * runs the cycle timer only while cycling is on and a tray icon is shown, and each tick moves to
 * the next icon of the list.
 */
#include "mainwindow/TrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {
constexpr int HintBytes = 127;
}

TQvTrayIcon::TQvTrayIcon(QObject* owner) : QObject(owner)
{
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { CycleTick(); });
    if (Available()) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        connect(m_tray.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    switch (reason) {
                    case QSystemTrayIcon::Trigger:
                    case QSystemTrayIcon::DoubleClick:
                        if (OnDblClick)
                            OnDblClick();
                        break;
                    case QSystemTrayIcon::Context:
                        // With a menu set, the tray shows it on a right click; without one, a
                        // right click acts like a middle click.
                        if (m_menu)
                            break; // the tray opens the menu itself
                        [[fallthrough]];
                    case QSystemTrayIcon::MiddleClick:
                        if (OnMouseMove)
                            OnMouseMove();
                        break;
                    default:
                        break;
                    }
                });
        connect(m_tray.get(), &QSystemTrayIcon::messageClicked, this, [this] {
            if (OnMessageClicked)
                OnMessageClicked();
        });
    }
}

TQvTrayIcon::~TQvTrayIcon()
{
    // The icon is hidden before the unique_ptr deletes it.
    if (m_tray)
        m_tray->hide();
}

bool TQvTrayIcon::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TQvTrayIcon::SetIconList(const QList<QIcon>& icons)
{
    m_icons = icons;
    SetIconIndex(0);
}

void TQvTrayIcon::SetIcon(const QIcon& icon)
{
    m_icon = icon;
    apply();
}

void TQvTrayIcon::SetIconIndex(int index)
{
    if (m_icons.isEmpty()) {
        m_index = 0;
    } else {
        // Indexes out of range are clamped: with three icons, 7 gives 2 and -1 gives 0. With an
        // empty list the current single icon stays.
        m_index = qBound(0, index, int(m_icons.size()) - 1);
        m_icon = m_icons[m_index];
    }
    apply();
}

void TQvTrayIcon::SetCycleIcons(bool on)
{
    m_cycle = on;
    if (on)
        SetIconIndex(0);
    // The timer is stopped first because UpdateTimer does not restart a running timer; otherwise a
    // new interval, or a restart from the first icon, would wait for the old period.
    m_timer->stop();
    UpdateTimer();
}

void TQvTrayIcon::SetCycleInterval(int ms)
{
    m_interval = ms;
    m_timer->stop();
    UpdateTimer();
}

bool TQvTrayIcon::Cycling() const
{
    return m_cycle && m_interval > 0;
}

bool TQvTrayIcon::CycleTimerActive() const
{
    return m_timer->isActive();
}

void TQvTrayIcon::UpdateTimer()
{
    // Only a shown icon in a notification area is drawn: elsewhere the cycle is kept as
    // state and the program does not wake for it.
    if (Cycling() && m_tray && m_visible) {
        if (!m_timer->isActive())
            m_timer->start(m_interval);
    } else {
        m_timer->stop();
    }
}

void TQvTrayIcon::SetHint(const QString& hint)
{
    m_hint = hint;
    apply();
}

void TQvTrayIcon::SetShowHint(bool on)
{
    m_showHint = on;
    apply();
}

void TQvTrayIcon::SetIconVisible(bool on)
{
    m_visible = on;
    if (m_tray)
        m_tray->setVisible(on);
    UpdateTimer();
    apply();
}

void TQvTrayIcon::SetMenu(QMenu* menu)
{
    m_menu = menu;
    if (m_tray)
        m_tray->setContextMenu(menu);
}

void TQvTrayIcon::Refresh()
{
    apply();
}

void TQvTrayIcon::CycleTick()
{
    if (m_icons.isEmpty())
        return;
    // After the last icon the cycle returns to the first: with three icons, index 2 goes to 0.
    SetIconIndex(m_index < m_icons.size() - 1 ? m_index + 1 : 0);
}

bool TQvTrayIcon::ShowMessage(const QString& title, const QString& text)
{
    if (!m_tray || !m_visible || !QSystemTrayIcon::supportsMessages())
        return false;
    m_tray->showMessage(title, text, m_icon);
    return true;
}

void TQvTrayIcon::apply()
{
    if (!m_tray)
        return;
    m_tray->setIcon(m_icon);
    QString tip;
    if (m_showHint && !m_hint.isEmpty()) {
        const QByteArray utf8 = m_hint.toUtf8();
        // The tool tip is cut to 127 UTF-8 bytes, not characters. A hidden or empty hint clears
        // the tool tip.
        tip = utf8.size() > HintBytes ? QString::fromUtf8(utf8.left(HintBytes)) : m_hint;
    }
    m_tray->setToolTip(tip);
}
