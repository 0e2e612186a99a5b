// The main window's menus and buttons that open other features. Every command goes through
// the launcher table (mainwindow/Launchers.h); this file only places the controls and lets
// the main window answer the table's windows and actions.
#include "mainwindow/Launchers.h"
#include "mainwindow/w_AboutDlg.h"
#include "mainwindow/w_main.h"
#include "mainwindow/w_systemset.h"
#include "mainwindow/w_web_showoa.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/u_Resource.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QToolButton>

namespace {

class TMainLauncherHost final : public ILauncherHost {
public:
    explicit TMainLauncherHost(Tform_main& main) : m_main(main) {}
    QWidget* Owner() override { return &m_main; }
    void OpenWindow(const QString& key, const QString& argument) override
    {
        OpenLauncherWindow(&m_main, key, argument);
    }
    void RunAction(const QString& action) override
    {
        if (action == launch::ActionBalance) {
            if (QvClient)
                QvClient->PostAction(std::make_unique<TQvQueryAccuAction>(QvClient));
        } else if (action == launch::ActionHistory) {
            m_main.OpenTalkHistory(m_main.Bars.ColleagueBar, nullptr);
        } else if (action == launch::ActionMainMenu) {
            m_main.ShowMainMenu();
        } else if (action == launch::ActionClose) {
            m_main.close();
        } else if (action == launch::ActionNewMeeting) {
            OpenNewMeetingChooser(&m_main);
        } else if (action == launch::ActionRemovePelgram) {
            if (Ask(QStringLiteral("是否真的删除插件？")))
                QFile::remove(TLauncherContext::Current().ProgramDir + launch::PelgramProgram);
        }
    }

private:
    Tform_main& m_main;
};

QToolButton* LaunchButton(QWidget* parent, const QString& caption, const QString& hint = {})
{
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setToolTip(hint.isEmpty() ? caption : hint);
    button->setAutoRaise(true);
    return button;
}

} // namespace

void OpenLauncherWindow(QWidget* owner, const QString& key, const QString& argument)
{
    if (key == launch::Settings)
        OpenSettingsDialog(owner);
    else if (key == launch::About)
        (new TForm_AboutDlg(owner))->show();
    else if (key == launch::OfficeViewer)
        OpenOfficeViewer(owner, argument);
}

void Tform_main::Launch(const QString& launcherId)
{
    TMainLauncherHost host(*this);
    RunLauncher(launcherId, host);
}

void Tform_main::ShowMainMenu()
{
    if (!PopupMainMenu || !MenuButton)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : height();
    PopupMainMenu->popup(MainMenuPosition(frameGeometry(), MenuButton->mapTo(this, QPoint(0, 0)).x(),
                                          screenHeight, Branding.OemMode));
}

void Tform_main::WireLaunchers()
{
    if (PopupMainMenu)
        return;
    const auto item = [this](QMenu* menu, const QString& caption, const QString& id) {
        connect(menu->addAction(caption), &QAction::triggered, this, [this, id] { Launch(id); });
    };

    // Main menu: the enterprise entries, the tools, the add-in entries, help, settings, exit.
    PopupMainMenu = new QMenu(this);
    PopupMainMenu->setObjectName(QStringLiteral("PopupMainMenu"));
    for (const char* id : {"Action_oa1Execute", "Action_oa2Execute", "Action_oa3Execute", "Action_oa4Execute",
                           "Action_oa5Execute", "Action_oa6Execute"})
        item(PopupMainMenu, FindLauncher(QLatin1String(id))->Caption, QLatin1String(id));
    PopupMainMenu->addSeparator();
    for (int i = 1; i <= 10; ++i) {
        const QString id = QStringLiteral("Action_tools%1Execute").arg(i);
        item(PopupMainMenu, FindLauncher(id)->Caption, id);
    }
    PopupMainMenu->addSeparator();
    item(PopupMainMenu, QStringLiteral("安装Pelgram插件"), QStringLiteral("Mi_AddPelgramClick"));
    item(PopupMainMenu, QStringLiteral("卸载Pelgram插件"), QStringLiteral("Mi_DeletePelgramClick"));
    QMenu* help = PopupMainMenu->addMenu(QStringLiteral("帮助"));
    item(help, QStringLiteral("帮助文档"), QStringLiteral("Mi_HelpClick"));
    item(help, QStringLiteral("关于"), QStringLiteral("N101Click"));
    item(PopupMainMenu, QStringLiteral("系统设置"), QStringLiteral("Mi_SystemSetClick"));
    item(PopupMainMenu, QStringLiteral("退出"), QStringLiteral("N_CloseClick"));

    // Presence menu: its settings, help and exit entries.
    PopupMenu7 = new QMenu(this);
    item(PopupMenu7, QStringLiteral("系统设置"), QStringLiteral("Mi_SystemSetClick"));
    item(PopupMenu7, QStringLiteral("帮助"), QStringLiteral("Mi_HelpClick"));
    item(PopupMenu7, QStringLiteral("退出"), QStringLiteral("N_CloseClick"));

    // Top bar.
    if (auto* top = qobject_cast<QBoxLayout*>(Panel_top->layout())) {
        const std::pair<const char*, const char*> buttons[] = {
            {"历史记录", "spSkinSpeedButton1Click"},
            {"余额", "spSkinSpeedButton2Click"},
            {"设置", "Mi_SystemSetClick"},
            {"意见反馈", "spSkinSpeedButton23Click"},
            {"自助缴费", "spSkinSpeedButton27Click"},
            {"日程提醒", "Action_tools2Execute"},
        };
        for (const auto& [caption, id] : buttons) {
            QToolButton* button = LaunchButton(Panel_top, QString::fromUtf8(caption));
            connect(button, &QToolButton::clicked, this,
                    [this, id = QString::fromLatin1(id)] { Launch(id); });
            top->addWidget(button);
        }
    }

    // Bottom bar: the enterprise actions and "菜单".
    auto* bottom = qobject_cast<QBoxLayout*>(Panel_bottom->layout());
    if (!bottom) {
        bottom = new QHBoxLayout(Panel_bottom);
        bottom->setContentsMargins(2, 2, 2, 2);
    }
    MenuButton = LaunchButton(Panel_bottom, QStringLiteral("菜单"));
    MenuButton->setObjectName(QStringLiteral("MenuButton"));
    connect(MenuButton, &QToolButton::clicked, this,
            [this] { Launch(QStringLiteral("spSkinSpeedButton28Click")); });
    bottom->addWidget(MenuButton);
    for (const char* id : {"Action_oa1Execute", "Action_oa3Execute", "Action_oa4Execute", "Action_oa5Execute",
                           "Action_oa6Execute"}) {
        QToolButton* button = LaunchButton(Panel_bottom, FindLauncher(QLatin1String(id))->Caption);
        connect(button, &QToolButton::clicked, this, [this, id = QString::fromLatin1(id)] { Launch(id); });
        bottom->addWidget(button);
    }
    bottom->addStretch();
}
