// Tform_main: the pages behind the navigation icons, the tab pictures of the two directory
// pages, the button grids of the unified-communication and office-tool pages, the own
// picture, the OEM branding, the caption fitting of the arrival pop-up, the docking at a
// screen edge and hiding while minimised.
#include "mainwindow/w_main.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "core/u_Resource.h"
#include "mainwindow/AddressBookPage.h"
#include "mainwindow/EdgeDocking.h"
#include "mainwindow/MainPages.h"
#include "mainwindow/OwnPicture.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/ui/ImageEx.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace {

// The mouse moving over a panel, as a callback.
class TMouseMove : public QObject {
public:
    TMouseMove(QObject* parent, std::function<void()> onMove) : QObject(parent), m_onMove(std::move(onMove))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)
            m_onMove();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onMove;
};

// The navigation icons show the state of their pictures (property "picture": 3 x tag
// normal, + 1 hovered, + 2 selected; property "state" for the look).
class TNavigationLook : public QObject {
public:
    TNavigationLook(QObject* parent, QList<QToolButton*> icons, std::function<int()> currentPage)
        : QObject(parent), m_icons(std::move(icons)), m_pictures(int(m_icons.size())),
          m_currentPage(std::move(currentPage))
    {
        for (int tag = 0; tag < m_icons.size(); ++tag) {
            m_icons[tag]->setObjectName(QStringLiteral("spPngImageView%1").arg(tag + 1));
            m_icons[tag]->installEventFilter(this);
        }
        Show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // While a button is being destroyed it is no longer a QToolButton: nothing to show then.
        auto* icon = qobject_cast<QToolButton*>(watched);
        const int tag = icon ? int(m_icons.indexOf(icon)) : -1;
        if (tag < 0)
            return QObject::eventFilter(watched, event);
        bool changed = false;
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
            changed = m_pictures.Hover(tag, event->type() == QEvent::Enter, m_currentPage());
        else if (event->type() == QEvent::MouseButtonPress)
            changed = m_pictures.Press(tag, m_currentPage());
        if (changed)
            Show();
        return QObject::eventFilter(watched, event);
    }

private:
    void Show()
    {
        for (int tag = 0; tag < m_icons.size(); ++tag) {
            const int picture = m_pictures.Picture(tag);
            static const char* const states[] = {"normal", "hover", "selected"};
            QToolButton* icon = m_icons[tag];
            if (icon->property("picture").toInt() == picture && icon->property("picture").isValid())
                continue;
            icon->setProperty("picture", picture);
            icon->setProperty("state", QString::fromLatin1(states[picture % 3]));
            icon->style()->unpolish(icon);
            icon->style()->polish(icon);
        }
    }

    QList<QToolButton*> m_icons;
    mainlayout::TNavigationPictures m_pictures;
    std::function<int()> m_currentPage;
};

// With a system tray the program has no taskbar button: a minimised window is hidden (the
// tray and the hotkey bring it back) and shown again when it is restored. Without a tray it
// stays minimised in the task bar, the only way back a user can see.
class TMinimizeHides : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::WindowStateChange || !watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        auto* window = static_cast<QWidget*>(watched);
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if (window->isMinimized()) {
            if (!TQvTrayIcon::Available())
                return QObject::eventFilter(watched, event);
            // Hidden once the state change is through.
            QTimer::singleShot(0, window, [window] {
                if (window->isMinimized())
                    window->hide();
            });
        } else if ((change->oldState() & Qt::WindowMinimized) && window->isHidden()) {
            window->show();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void Tform_main::BuildPages()
{
    m_pages = new TMainPages(Pages, Bars, [this](const QString& id) { Launch(id); });
    m_pages->setObjectName(QStringLiteral("MainPages"));
    connect(m_pages, &TMainPages::tabClicked, this, [this](int tag) { TabPictureClick(tag); });
    connect(m_pages, &TMainPages::tabEntered, this, [this](int tag) { TabPictureEnter(tag); });
    connect(m_pages, &TMainPages::tabLeft, this, [this](int tag) { TabPictureLeave(tag); });

    m_docking = new TEdgeDocking(this);
    m_docking->setObjectName(QStringLiteral("EdgeDocking"));
    Timer_HideShow = m_docking->Timer();
    installEventFilter(new TMinimizeHides(this));
    connect(Timer_HideShow, &QTimer::timeout, this, [this] { Timer_HideShowTimer(); });
    // Leaving the program hides the hover card.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                HideHoverCard();
        });
    // The main user interface: the organisation tab selected in the loaded colour, docking on.
    connect(this, &Tform_main::mainUIEntered, this, [this] {
        DrawTabPictures(m_skinColor, 1);
        m_pages->ShowColleagues();
        Timer_HideShow->start();
    });
}

void Tform_main::ShowPage(int index)
{
    if (SearchBox)
        SearchBox->StopAndHide();
    PageIndex = index;
    m_pages->ShowPage(index, width());
}

// ---- tab pictures ----

void Tform_main::SelectTab(int tag)
{
    m_pages->SelectTab(m_skinColor, tag);
}

void Tform_main::DrawTabPictures(const QString& colour, int tag)
{
    m_pages->DrawTabPictures(colour, tag);
}

void Tform_main::TabPictureClick(int tag)
{
    ShowSkinList(false);
    SelectTab(tag);
    if (m_pages->ShowDirectoryOf(tag))
        return;
    if (tag >= 10 && tag <= 12)
        m_addressBook->mi_NewCustomerClick();
    else if (tag >= 13 && tag <= 15)
        m_addressBook->mi_NewRootClick();
}

void Tform_main::TabPictureEnter(int tag)
{
    m_pages->TabPictureEnter(m_skinColor, tag);
}

void Tform_main::TabPictureLeave(int tag)
{
    m_pages->TabPictureLeave(m_skinColor, tag);
}

// ---- layout ----

void Tform_main::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_pages)
        return;
    m_pages->LayoutPanels(width());
    m_pages->SizeTabPictures();
}

void Tform_main::ArrangeBars()
{
    // The mouse over the navigation icons hides the hover card and docks again once the
    // docking was stopped; over the bottom bar it only hides the card.
    Panel_left->installEventFilter(new TMouseMove(this, [this] {
        HideHoverCard();
        if (MainUIEntered() && !Timer_HideShow->isActive())
            Timer_HideShow->start();
    }));
    Panel_bottom->installEventFilter(new TMouseMove(this, [this] { HideHoverCard(); }));
    Panel_left->setStyleSheet(
        QStringLiteral("QToolButton[state=\"hover\"] { background: rgba(255, 255, 255, 110); }"
                       "QToolButton[state=\"selected\"] { background: white; font-weight: bold; }"));
    new TNavigationLook(this, Panel_left->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly),
                        [this] { return PageIndex; });

    // The top bar: the own picture beside the name and the search box, the buttons in rows
    // of four below; the bottom bar: the menu button and the service buttons as badges.
    QLayout* old = Panel_top->layout();
    if (!old || Label_ShowLoginerName == nullptr)
        return;
    QList<QWidget*> buttons;
    QWidget* search = nullptr;
    while (QLayoutItem* item = old->takeAt(0)) {
        QWidget* w = item->widget();
        delete item;
        if (!w || w == Image_self || w == Label_ShowLoginerName)
            continue;
        if (SearchBox && w == SearchBox->Frame())
            search = w;
        else if (w == buttonnotread)
            continue;
        else
            buttons << w;
    }
    delete old;
    auto* rows = new QVBoxLayout(Panel_top);
    rows->setContentsMargins(8, 6, 8, 4);
    rows->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    if (Image_self)
        head->addWidget(Image_self, 0, Qt::AlignTop);
    auto* nameAndSearch = new QVBoxLayout;
    nameAndSearch->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(Label_ShowLoginerName, 1);
    nameRow->addWidget(buttonnotread);
    nameAndSearch->addLayout(nameRow);
    if (search)
        nameAndSearch->addWidget(search);
    head->addLayout(nameAndSearch, 1);
    rows->addLayout(head);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    constexpr int columns = 4;
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(buttons[i], i / columns, i % columns);
    }
    rows->addLayout(grid);

    if (Panel_bottom)
        for (QToolButton* button : Panel_bottom->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            if (button == MenuButton || button == ButtonReminder || button->text().isEmpty())
                continue;
            button->setIcon(InitialBadge(button->text()));
            button->setIconSize(QSize(22, 22));
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
}

// ---- own picture ----

void Tform_main::BuildOwnPicture()
{
    m_ownPicture = new TOwnPicture(Panel_top, [this] { Launch(QStringLiteral("Mi_SystemSetClick")); });
    m_ownPicture->setObjectName(QStringLiteral("OwnPicture"));
    Image_self = m_ownPicture->Label();
}

void Tform_main::ShowOwnPicture(int presence)
{
    if (!m_ownPicture)
        return;
    const QString file = presence != presence::Offline && CurrentAccount().Client &&
                                 !CurrentAccount().Client->UserName.isEmpty()
                             ? AccountFolder(CurrentAccount().Client->UserName) + QStringLiteral("face/self")
                             : QString();
    m_ownPicture->Show(presence, file, SmallImageList);
}

// ---- branding ----

void Tform_main::ApplyBranding()
{
    // Presence icons: the first picture stands for all four, the others replace their own.
    QList<QPixmap> icons;
    for (int i = 0; i < SmallImageList.Count(); ++i)
        icons << SmallImageList.Pixmap(i);
    const auto load = [](const QString& path) {
        QImage image;
        return TResource::LoadPicture(image, path) ? QPixmap::fromImage(image) : QPixmap();
    };
    bool changed = false;
    if (const QPixmap all = load(Branding().mPic_ICO1); !all.isNull() && icons.size() >= 4) {
        for (int i = 0; i < 4; ++i)
            icons[i] = all;
        changed = true;
    }
    const std::pair<const QString*, int> own[] = {
        {&Branding().mPic_ICO2, 1}, {&Branding().mPic_ICO3, 2}, {&Branding().mPic_ICO4, 3}};
    for (const auto& [path, index] : own)
        if (const QPixmap icon = load(*path); !icon.isNull() && index < icons.size()) {
            icons[index] = icon;
            changed = true;
        }
    if (changed)
        SmallImageList = TDirectoryImages(icons);

    if (const QPixmap self = load(Branding().mPic_MainDlg); !self.isNull() && m_ownPicture)
        m_ownPicture->SetDefault(self);
    if (const QPixmap login = load(Branding().mPic_LogInDlg); !login.isNull())
        Png_login->setPixmap(login.scaledToHeight(120, Qt::SmoothTransformation));
    if (const QPixmap menu = load(Branding().mPic_MainMenu); !menu.isNull() && MenuButton)
        MenuButton->setIcon(QIcon(menu));

    // No plug-in or help entries in a branded build; the caption is the application title.
    if (PopupMainMenu)
        for (QAction* action : PopupMainMenu->actions())
            if (action->text() == u"安装Pelgram插件" || action->text() == u"卸载Pelgram插件" ||
                action->text() == u"帮助")
                action->setVisible(false);
    if (!AppTitle().isEmpty())
        setWindowTitle(AppTitle());
}

// ---- arrival pop-up ----

void Tform_main::FitContactButton(QAbstractButton* button, TBarNode* node)
{
    if (!button || !node)
        return;
    button->setText(mainlayout::FitContactCaption(node->Data.Caption, button->toolTip(), fontMetrics()));
    button->setIcon(QIcon(SmallImageList.Pixmap(node->Data.ImageIndex)));
}

// ---- docking ----

void Tform_main::Timer_HideShowTimer()
{
    m_docking->Tick();
}
