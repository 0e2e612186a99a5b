// The controls that open other features (see LauncherControls.h).
#include "mainwindow/LauncherControls.h"

#include "mainwindow/Launchers.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace {

// The caption doubles as the tooltip.
QToolButton* launchButton(QWidget* parent, const QString& caption)
{
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setToolTip(caption);
    button->setAutoRaise(true);
    return button;
}

} // namespace

QAction* TLauncherControls::AddItem(QMenu* menu, const QString& caption, const QString& id)
{
    QAction* action = menu->addAction(caption);
    // Every entry only passes its id, captured by value, to m_launch. The connection ends with
    // this object.
    connect(action, &QAction::triggered, this, [this, id] { m_launch(id); });
    return action;
}

TLauncherControls::TLauncherControls(QWidget* window, QWidget* topBar, QWidget* bottomBar, TLaunch launch)
    : QObject(window), m_launch(std::move(launch))
{
    // Main menu: the enterprise entries, the tools, the add-in entries, help, settings, exit.
    m_mainMenu = new QMenu(window);
    m_mainMenu->setObjectName(QStringLiteral("PopupMainMenu"));
    // These captions, like the tools' and the bottom bar's, come from FindLauncher's record for
    // the same id.
    for (const char* id : {"Action_oa1Execute", "Action_oa2Execute", "Action_oa3Execute", "Action_oa4Execute",
                           "Action_oa5Execute", "Action_oa6Execute"})
        AddItem(m_mainMenu, FindLauncher(QLatin1String(id))->Caption, QLatin1String(id));
    m_mainMenu->addSeparator();
    for (int i = 1; i <= 10; ++i) {
        const QString id = QStringLiteral("Action_tools%1Execute").arg(i);
        // Example: i = 3 gives id Action_tools3Execute and object name Mi_Tools3.
        AddItem(m_mainMenu, FindLauncher(id)->Caption, id)
            ->setObjectName(QStringLiteral("Mi_Tools%1").arg(i));
    }
    m_mainMenu->addSeparator();
    AddItem(m_mainMenu, QStringLiteral("安装Pelgram插件"), QStringLiteral("Mi_AddPelgramClick"));
    AddItem(m_mainMenu, QStringLiteral("卸载Pelgram插件"), QStringLiteral("Mi_DeletePelgramClick"));
    QMenu* help = m_mainMenu->addMenu(QStringLiteral("帮助"));
    AddItem(help, QStringLiteral("帮助文档"), QStringLiteral("Mi_HelpClick"));
    AddItem(help, QStringLiteral("关于"), QStringLiteral("N101Click"));
    // The same id as the top bar's Button_SystemSet, so both open the settings the same way.
    AddItem(m_mainMenu, QStringLiteral("系统设置"), QStringLiteral("Mi_SystemSetClick"));
    AddItem(m_mainMenu, QStringLiteral("退出"), QStringLiteral("N_CloseClick"));

    // Top bar (the balance button is the balance pop-up's, see TDirectoryCards).
    if (auto* top = qobject_cast<QBoxLayout*>(topBar->layout())) {
        // Captions are UTF-8 literals, while ids and object names are Latin-1.
        const struct {
            const char* caption;
            const char* id;
            const char* name;
        } buttons[] = {
            {"历史记录", "spSkinSpeedButton1Click", "spSkinSpeedButton1"},
            {"设置", "Mi_SystemSetClick", "Button_SystemSet"},
            {"意见反馈", "spSkinSpeedButton23Click", "spSkinSpeedButton23"},
            {"自助缴费", "spSkinSpeedButton27Click", "spSkinSpeedButton27"},
            {"日程提醒", "Action_tools2Execute", "Button_Schedule"},
        };
        for (const auto& b : buttons) {
            QToolButton* button = launchButton(topBar, QString::fromUtf8(b.caption));
            button->setObjectName(QString::fromLatin1(b.name));
            connect(button, &QToolButton::clicked, this,
                    [this, id = QString::fromLatin1(b.id)] { m_launch(id); });
            top->addWidget(button);
        }
    }

    // Bottom bar: "菜单" and the enterprise actions.
    auto* bottom = qobject_cast<QBoxLayout*>(bottomBar->layout());
    // A bar with no box layout gets a new horizontal one with 2-pixel margins.
    if (!bottom) {
        bottom = new QHBoxLayout(bottomBar);
        bottom->setContentsMargins(2, 2, 2, 2);
        // The buttons carry their own padding; the reminder button at the bar's end needs the
        // rest of the narrow window for its caption.
        bottom->setSpacing(0);
    }
    m_menuButton = launchButton(bottomBar, QStringLiteral("菜单"));
    m_menuButton->setObjectName(QStringLiteral("MenuButton"));
    // The menu button launches its own id rather than popping up m_mainMenu here.
    connect(m_menuButton, &QToolButton::clicked, this,
            [this] { m_launch(QStringLiteral("spSkinSpeedButton28Click")); });
    bottom->addWidget(m_menuButton);
    // Unlike the main menu, the bottom bar leaves out Action_oa2Execute.
    for (const char* id : {"Action_oa1Execute", "Action_oa3Execute", "Action_oa4Execute", "Action_oa5Execute",
                           "Action_oa6Execute"}) {
        QToolButton* button = launchButton(bottomBar, FindLauncher(QLatin1String(id))->Caption);
        connect(button, &QToolButton::clicked, this, [this, id = QString::fromLatin1(id)] { m_launch(id); });
        bottom->addWidget(button);
    }
    // The stretch keeps the buttons packed at the bar's start.
    bottom->addStretch();
}
