// Tform_main: the pages behind the navigation icons, the tab pictures of the two directory
// pages, the button grids of the unified-communication and office-tool pages, the own
// picture, the OEM branding, the caption fitting of the arrival pop-up and the docking at
// a screen edge.
#include "mainwindow/w_main.h"

#include "conversations/ImageEx.h"
#include "conversations/NotAvailable.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "core/u_Resource.h"
#include "mainwindow/Launchers.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/ui/ClickFilter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr QSize kGridButton(64, 52);

// A round badge with the initial of a caption.
QIcon initialBadge(const QString& caption)
{
    QPixmap badge(28, 28);
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2B, 0x6C, 0xB0));
    painter.drawEllipse(1, 1, 26, 26);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(badge.rect(), Qt::AlignCenter, caption.left(1));
    painter.end();
    return QIcon(badge);
}

// One page button: caption under a round badge of its initial.
QToolButton* gridButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(caption);
    button->setFixedSize(kGridButton);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(initialBadge(caption));
    button->setIconSize(QSize(28, 28));
    return button;
}

// The default own picture: a head and shoulders on a light ground.
QPixmap defaultOwnPicture()
{
    QPixmap picture(40, 40);
    picture.fill(QColor(0xE2, 0xE8, 0xF0));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x71, 0x80, 0x96));
    painter.drawEllipse(13, 6, 14, 14);
    painter.drawRoundedRect(7, 23, 26, 20, 10, 10);
    return picture;
}

// A strip of tab pictures; they are placed by SizeTabPictures.
QWidget* tabStrip(QWidget* page)
{
    auto* strip = new QWidget(page);
    strip->setFixedHeight(mainlayout::TabStripHeight);
    return strip;
}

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

} // namespace

void Tform_main::BuildPages()
{
    using mainlayout::TTabPictures;
    const auto makeTab = [this](QWidget* strip, int tag) {
        auto* picture = new TImageEx(strip);
        picture->setObjectName(QStringLiteral("TabPicture%1").arg(tag));
        picture->Tag = tag;
        picture->setToolTip(TTabPictures::Hint(tag));
        picture->setScaledContents(true);
        picture->resize(mainlayout::TabPictureWidth, mainlayout::TabStripHeight);
        picture->setCursor(Qt::PointingHandCursor);
        picture->OnClick = [this](TImageEx* sender) { TabPictureClick(sender->Tag); };
        picture->OnMouseEnter = [this](TImageEx* sender) { TabPictureEnter(sender->Tag); };
        picture->OnMouseLeave = [this](TImageEx* sender) { TabPictureLeave(sender->Tag); };
        TabPictures[size_t(tag)] = picture;
    };

    // Page 0: the tabs organisation, applications and recent contacts over their directories.
    ImPage = new QWidget(Pages);
    ImPage->setObjectName(QStringLiteral("ImPage"));
    auto* im = new QVBoxLayout(ImPage);
    im->setContentsMargins(0, 0, 0, 0);
    im->setSpacing(0);
    QWidget* imStrip = tabStrip(ImPage);
    for (int tag = 1; tag <= 9; ++tag)
        makeTab(imStrip, tag);
    ImBars = new QStackedWidget(ImPage);
    for (TUCGroupBar* bar : {Bars.ColleagueBar, Bars.MeetingBar, Bars.RecentBar})
        ImBars->addWidget(bar);
    ImBars->setCurrentWidget(Bars.ColleagueBar);
    im->addWidget(imStrip);
    im->addWidget(ImBars, 1);

    // Page 1: the tabs add customer and add group over the address book.
    AddressPage = new QWidget(Pages);
    AddressPage->setObjectName(QStringLiteral("AddressPage"));
    auto* address = new QVBoxLayout(AddressPage);
    address->setContentsMargins(0, 0, 0, 0);
    address->setSpacing(0);
    QWidget* addressStrip = tabStrip(AddressPage);
    for (int tag = 10; tag <= mainlayout::TabPictureCount; ++tag)
        makeTab(addressStrip, tag);
    address->addWidget(addressStrip);
    address->addWidget(Bars.CustomerBar, 1);

    // Page 2: the unified-communication buttons; page 4: the office tools. Each button runs
    // its launcher.
    Panel_oa = new QWidget(Pages);
    Panel_oa->setObjectName(QStringLiteral("Panel_oa"));
    const std::pair<const char*, const char*> services[] = {
        {"Action_oa1Execute", "企业短信"},       {"Action_oa2Execute", "语音短信"},
        {"Action_oa6Execute", "企业彩信"},       {"Action_oa3Execute", "网络传真"},
        {"Action_oa4Execute", "网络电话"},       {"Action_oa5Execute", "在线会议"},
        {"spSkinSpeedButton21Click", "Pelgram"},
    };
    int number = 15;
    for (const auto& [id, caption] : services) {
        QToolButton* button = gridButton(Panel_oa, QStringLiteral("spSkinSpeedButton%1").arg(number++),
                                         QString::fromUtf8(caption));
        connect(button, &QToolButton::clicked, this, [this, id = QString::fromLatin1(id)] { Launch(id); });
        OaButtons << button;
    }
    Panel_tools = new QWidget(Pages);
    Panel_tools->setObjectName(QStringLiteral("Panel_tools"));
    for (int i = 1; i <= 10; ++i) {
        const QString id = QStringLiteral("Action_tools%1Execute").arg(i);
        const TLauncherEntry* entry = FindLauncher(id);
        QToolButton* button = gridButton(Panel_tools, QStringLiteral("spSkinSpeedButton%1").arg(i + 4),
                                         entry ? entry->Caption : id);
        connect(button, &QToolButton::clicked, this, [this, id] { Launch(id); });
        ToolButtons << button;
    }

    Pages->addWidget(ImPage);             // 0
    Pages->addWidget(AddressPage);        // 1
    Pages->addWidget(Panel_oa);           // 2
    Pages->addWidget(new QWidget(Pages)); // 3: the icon has a launcher of its own
    Pages->addWidget(Panel_tools);        // 4

    Timer_HideShow = new QTimer(this);
    Timer_HideShow->setInterval(TEdgeDock::TickMs);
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
        ImBars->setCurrentWidget(Bars.ColleagueBar);
        Timer_HideShow->start();
    });
}

void Tform_main::ShowPage(int index)
{
    if (SearchBox)
        SearchBox->StopAndHide();
    PageIndex = index;
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 4:
        Pages->setCurrentIndex(index);
        Pages->currentWidget()->raise();
        if (index <= 1)
            SizeTabPictures();
        else
            LayoutPanels();
        break;
    default:
        break;
    }
}

// ---- tab pictures ----

void Tform_main::SelectTab(int tag)
{
    if (tag >= 1 && tag <= 9)
        DrawTabPictures(m_skinColor, tag);
}

void Tform_main::DrawTabPictures(const QString& colour, int tag)
{
    TabStates.Select(tag);
    for (int t = 1; t <= mainlayout::TabPictureCount; ++t) {
        const QString file = mainlayout::SkinPictureFile(colour, TabStates.FileFor(t));
        QPixmap picture;
        if (TabPictures[size_t(t)] && !file.isEmpty() && picture.load(file))
            TabPictures[size_t(t)]->setPixmap(picture);
        if (TabPictures[size_t(t)])
            TabPictures[size_t(t)]->setWhatsThis(TabStates.IsDown(t) ? QStringLiteral("down")
                                                                     : QStringLiteral("up"));
    }
}

void Tform_main::TabPictureClick(int tag)
{
    ShowSkinList(false);
    SelectTab(tag);
    if (tag >= 1 && tag <= 3)
        ImBars->setCurrentWidget(Bars.ColleagueBar);
    else if (tag >= 4 && tag <= 6)
        ImBars->setCurrentWidget(Bars.MeetingBar);
    else if (tag >= 7 && tag <= 9)
        ImBars->setCurrentWidget(Bars.RecentBar);
    else if (tag >= 10 && tag <= 12)
        ShowNotAvailable(this, QStringLiteral("添加新名单"));
    else if (tag >= 13 && tag <= 15)
        ShowNotAvailable(this, QStringLiteral("添加目录"));
}

void Tform_main::TabPictureEnter(int tag)
{
    for (const auto& [t, name] : TabStates.Hover(tag, true)) {
        QPixmap picture;
        const QString file = mainlayout::SkinPictureFile(m_skinColor, name);
        if (!file.isEmpty() && picture.load(file))
            TabPictures[size_t(t)]->setPixmap(picture);
    }
}

void Tform_main::TabPictureLeave(int tag)
{
    for (const auto& [t, name] : TabStates.Hover(tag, false)) {
        QPixmap picture;
        const QString file = mainlayout::SkinPictureFile(m_skinColor, name);
        if (!file.isEmpty() && picture.load(file))
            TabPictures[size_t(t)]->setPixmap(picture);
    }
}

void Tform_main::SizeTabPictures()
{
    if (!TabPictures[2])
        return;
    const int pageWidth = ImPage->width();
    const int icon = TabPictures[2]->width();
    const auto place = [this](int first, int last, int spacer, int iconWidth) {
        int x = 0;
        for (int t = first; t <= last; ++t) {
            const bool isSpacer = mainlayout::TTabPictures::Kind(t) == u"space";
            const int w = isSpacer ? spacer : iconWidth;
            TabPictures[size_t(t)]->setGeometry(x, 0, w, mainlayout::TabStripHeight);
            x += w;
        }
    };
    place(1, 9, mainlayout::DirectorySpacerWidth(pageWidth, icon), icon);
    place(10, 15,
          mainlayout::AddressSpacerWidth(AddressPage->width() > 0 ? AddressPage->width() : pageWidth, icon),
          icon);
}

// ---- layout ----

void Tform_main::LayoutPanels()
{
    // The login panel and the top bar are arranged by their layouts; the button grids
    // follow the page's width.
    const auto arrange = [](QWidget* panel, const QList<QToolButton*>& buttons, int width) {
        const QList<QPoint> corners = mainlayout::ButtonGrid(width, kGridButton, int(buttons.size()));
        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->move(corners[i]);
        Q_UNUSED(panel);
    };
    const int width = Pages->width() > 0 ? Pages->width() : this->width();
    arrange(Panel_tools, ToolButtons, width);
    arrange(Panel_oa, OaButtons, width);
}

void Tform_main::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPanels();
    SizeTabPictures();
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
        if (w == Edit1)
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
            button->setIcon(initialBadge(button->text()));
            button->setIconSize(QSize(22, 22));
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
}

// ---- own picture ----

void Tform_main::BuildOwnPicture()
{
    Image_application = defaultOwnPicture();
    Image_self = new QLabel(Panel_top);
    Image_self->setObjectName(QStringLiteral("Image_self"));
    Image_self->setFixedSize(40, 40);
    Image_self->setScaledContents(true);
    Image_self->setToolTip(QStringLiteral("设置"));
    Image_self->setCursor(Qt::PointingHandCursor);
    Image_self->setPixmap(Image_application);
    Image_smallstatus = new QLabel(Image_self);
    Image_smallstatus->setObjectName(QStringLiteral("Image_smallstatus"));
    Image_smallstatus->setGeometry(26, 26, 14, 14);
    Image_smallstatus->setScaledContents(true);
    Image_smallstatus->hide();
    if (auto* top = qobject_cast<QBoxLayout*>(Panel_top->layout()))
        top->insertWidget(0, Image_self);
    TClickFilter::Install(Image_self, [this] { Launch(QStringLiteral("Mi_SystemSetClick")); });
}

void Tform_main::ShowOwnPicture(int presence)
{
    if (!Image_self)
        return;
    if (presence == presence::Offline) {
        const QPixmap current = Image_self->pixmap();
        if (!current.isNull())
            Image_self->setPixmap(QPixmap::fromImage(mainlayout::GreyPicture(current.toImage())));
        Image_smallstatus->hide();
        return;
    }
    QPixmap picture;
    const QString file = QvClient && !QvClient->UserName.isEmpty()
                             ? AccountFolder(QvClient->UserName) + QStringLiteral("face/self")
                             : QString();
    if (file.isEmpty() || !QFile::exists(file) || !picture.load(file))
        picture = Image_application;
    Image_self->setPixmap(picture);
    if (presence == presence::Hidden || presence == presence::Away) {
        Image_smallstatus->setPixmap(SmallImageList.Pixmap(smallimages::StatusOnline + presence));
        Image_smallstatus->show();
        Image_smallstatus->raise();
    } else {
        Image_smallstatus->hide();
    }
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
    if (const QPixmap all = load(Branding.mPic_ICO1); !all.isNull() && icons.size() >= 4) {
        for (int i = 0; i < 4; ++i)
            icons[i] = all;
        changed = true;
    }
    const std::pair<const QString*, int> own[] = {
        {&Branding.mPic_ICO2, 1}, {&Branding.mPic_ICO3, 2}, {&Branding.mPic_ICO4, 3}};
    for (const auto& [path, index] : own)
        if (const QPixmap icon = load(*path); !icon.isNull() && index < icons.size()) {
            icons[index] = icon;
            changed = true;
        }
    if (changed)
        SmallImageList = TDirectoryImages(icons);

    if (const QPixmap self = load(Branding.mPic_MainDlg); !self.isNull()) {
        Image_application = self;
        if (Image_self)
            Image_self->setPixmap(self);
    }
    if (const QPixmap login = load(Branding.mPic_LogInDlg); !login.isNull())
        Png_login->setPixmap(login.scaledToHeight(120, Qt::SmoothTransformation));
    if (const QPixmap menu = load(Branding.mPic_MainMenu); !menu.isNull() && MenuButton)
        MenuButton->setIcon(QIcon(menu));

    // No plug-in or help entries in a branded build; the caption is the application title.
    if (PopupMainMenu)
        for (QAction* action : PopupMainMenu->actions())
            if (action->text() == u"安装Pelgram插件" || action->text() == u"卸载Pelgram插件" ||
                action->text() == u"帮助")
                action->setVisible(false);
    if (!QApplication::applicationDisplayName().isEmpty())
        setWindowTitle(QApplication::applicationDisplayName());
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
    const QScreen* screen = this->screen();
    if (!screen || !isVisible() || isMinimized())
        return;
    Timer_HideShow->stop();
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    bool over = under && under->window() == this;
    // The window's own pop-ups (menus, the result list, the hover card) count as the window.
    if (!over && under && under->window()->parentWidget() &&
        under->window()->parentWidget()->window() == this)
        over = true;
    // While a button is held the user may be dragging the window: leave it where it is.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        over = true;
    const bool exempt = under && (qobject_cast<QMenu*>(under->window()) || qobject_cast<QScrollBar*>(under));
    if (const std::optional<QPoint> to = EdgeDock.Tick(frameGeometry(), screen->geometry(), over, exempt))
        move(*to);
    Timer_HideShow->start();
}
