// The pages behind the navigation icons (see MainPages.h).
#include "mainwindow/MainPages.h"

#include "mainwindow/Launchers.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/ui/ImageEx.h"

#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Both the buttons and their grid layout use this size, so ButtonGrid's stride is 64 + 30 = 94.
constexpr QSize kGridButton(64, 52);

// A strip of tab pictures; they are placed by SizeTabPictures.
QWidget* tabStrip(QWidget* page)
{
    // Only the height is fixed here; SizeTabPictures sets the geometry of the pictures inside the
    // strip.
    auto* strip = new QWidget(page);
    strip->setFixedHeight(mainlayout::TabStripHeight);
    return strip;
}

} // namespace

QIcon InitialBadge(const QString& caption)
{
    // Draws a filled circle on a transparent 28 by 28 pixmap, with the caption's first character
    // centred on it. An empty caption leaves just the circle.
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

// A fixed-size auto-raise button with its text under a badge of the caption's first character. The
// caller names the button and connects its click.
QToolButton* PageGridButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(caption);
    button->setFixedSize(kGridButton);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(InitialBadge(caption));
    button->setIconSize(QSize(28, 28));
    return button;
}

TMainPages::TMainPages(QStackedWidget* pages, const TDirectoryBars& bars,
                       std::function<void(const QString& id)> launch)
    : QObject(pages), m_pages(pages), m_bars(bars), m_launch(std::move(launch))
{
    using mainlayout::TTabPictures;
    // Each picture is stored at its tag in m_tabPictures. Its click, enter and leave events are
    // emitted as signals carrying that tag, and whoever connects those signals decides the
    // reaction.
    const auto makeTab = [this](QWidget* strip, int tag) {
        auto* picture = new TImageEx(strip);
        picture->setObjectName(QStringLiteral("TabPicture%1").arg(tag));
        picture->Tag = tag;
        picture->setToolTip(TTabPictures::Hint(tag));
        picture->setScaledContents(true);
        picture->resize(mainlayout::TabPictureWidth, mainlayout::TabStripHeight);
        picture->setCursor(Qt::PointingHandCursor);
        picture->OnClick = [this](TImageEx* sender) { emit tabClicked(sender->Tag); };
        picture->OnMouseEnter = [this](TImageEx* sender) { emit tabEntered(sender->Tag); };
        picture->OnMouseLeave = [this](TImageEx* sender) { emit tabLeft(sender->Tag); };
        m_tabPictures[size_t(tag)] = picture;
    };

    // Page 0: the tabs organisation, applications and recent contacts over their directories.
    m_imPage = new QWidget(pages);
    m_imPage->setObjectName(QStringLiteral("ImPage"));
    auto* im = new QVBoxLayout(m_imPage);
    im->setContentsMargins(0, 0, 0, 0);
    im->setSpacing(0);
    QWidget* imStrip = tabStrip(m_imPage);
    for (int tag = 1; tag <= 9; ++tag)
        makeTab(imStrip, tag);
    m_imBars = new QStackedWidget(m_imPage);
    m_imBars->setObjectName(QStringLiteral("ImBars"));
    // The bars are stacked in the order colleague, meeting, recent. This matches the tag ranges
    // 1-3, 4-6 and 7-9 in ShowDirectoryOf.
    for (TUCGroupBar* bar : {m_bars.ColleagueBar, m_bars.MeetingBar, m_bars.RecentBar})
        m_imBars->addWidget(bar);
    m_imBars->setCurrentWidget(m_bars.ColleagueBar);
    im->addWidget(imStrip);
    im->addWidget(m_imBars, 1);

    // Page 1: the tabs add customer and add group over the address book.
    m_addressPage = new QWidget(pages);
    m_addressPage->setObjectName(QStringLiteral("AddressPage"));
    auto* address = new QVBoxLayout(m_addressPage);
    address->setContentsMargins(0, 0, 0, 0);
    address->setSpacing(0);
    QWidget* addressStrip = tabStrip(m_addressPage);
    for (int tag = 10; tag <= mainlayout::TabPictureCount; ++tag)
        makeTab(addressStrip, tag);
    address->addWidget(addressStrip);
    // The customer bar goes under the address strip with stretch 1, so it takes the rest of the
    // page.
    address->addWidget(m_bars.CustomerBar, 1);

    // Page 2: the unified-communication buttons; page 4: the office tools. Each button runs
    // its launcher.
    m_panelOa = new QWidget(pages);
    m_panelOa->setObjectName(QStringLiteral("Panel_oa"));
    const std::pair<const char*, const char*> services[] = {
        {"Action_oa1Execute", "企业短信"},       {"Action_oa2Execute", "语音短信"},
        {"Action_oa6Execute", "企业彩信"},       {"Action_oa3Execute", "网络传真"},
        {"Action_oa4Execute", "网络电话"},       {"Action_oa5Execute", "在线会议"},
        {"spSkinSpeedButton21Click", "Pelgram"},
    };
    // Object names run from spSkinSpeedButton15 to spSkinSpeedButton21 in the listed order. The
    // MMS entry is therefore third, although its id is oa6.
    int number = 15;
    for (const auto& [id, caption] : services) {
        QToolButton* button = PageGridButton(m_panelOa, QStringLiteral("spSkinSpeedButton%1").arg(number++),
                                             QString::fromUtf8(caption));
        // The id is copied into the lambda as a QString, so each click runs the launch function
        // with that button's own id.
        connect(button, &QToolButton::clicked, this, [this, id = QString::fromLatin1(id)] { m_launch(id); });
        m_oaButtons << button;
    }
    m_panelTools = new QWidget(pages);
    m_panelTools->setObjectName(QStringLiteral("Panel_tools"));
    // Ten tool buttons named spSkinSpeedButton5 to 14. Each caption comes from the launcher table,
    // or is the id itself if the table lacks the entry.
    for (int i = 1; i <= 10; ++i) {
        const QString id = QStringLiteral("Action_tools%1Execute").arg(i);
        const TLauncherEntry* entry = FindLauncher(id);
        QToolButton* button = PageGridButton(m_panelTools, QStringLiteral("spSkinSpeedButton%1").arg(i + 4),
                                             entry ? entry->Caption : id);
        connect(button, &QToolButton::clicked, this, [this, id] { m_launch(id); });
        m_toolButtons << button;
    }

    // The insertion order fixes the stack indices that ShowPage switches on; the widget at index 3
    // is empty.
    pages->addWidget(m_imPage);           // 0
    pages->addWidget(m_addressPage);      // 1
    pages->addWidget(m_panelOa);          // 2
    pages->addWidget(new QWidget(pages)); // 3: the icon has a launcher of its own
    pages->addWidget(m_panelTools);       // 4
}

void TMainPages::ShowPage(int index, int fallbackWidth)
{
    // Index 3 and any unknown index leave the stack as it is. Pages 0 and 1 re-place their tab
    // pictures; pages 2 and 4 re-lay their button grids.
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 4:
        m_pages->setCurrentIndex(index);
        m_pages->currentWidget()->raise();
        if (index <= 1)
            SizeTabPictures();
        else
            LayoutPanels(fallbackWidth);
        break;
    default:
        break;
    }
}

void TMainPages::SelectTab(const QString& colour, int tag)
{
    // Only directory tags redraw; address-book tags and all others are ignored here.
    if (tag >= 1 && tag <= 9)
        DrawTabPictures(colour, tag);
}

void TMainPages::DrawTabPictures(const QString& colour, int tag)
{
    // The state changes first, then all fifteen pictures reload from the colour's skin folder. A
    // missing file or failed load keeps the old pixmap. The what's-this text of each existing
    // picture mirrors its down flag as "down" or "up".
    m_tabStates.Select(tag);
    for (int t = 1; t <= mainlayout::TabPictureCount; ++t) {
        const QString file = mainlayout::SkinPictureFile(colour, m_tabStates.FileFor(t));
        QPixmap picture;
        if (m_tabPictures[size_t(t)] && !file.isEmpty() && picture.load(file))
            m_tabPictures[size_t(t)]->setPixmap(picture);
        if (m_tabPictures[size_t(t)])
            m_tabPictures[size_t(t)]->setWhatsThis(m_tabStates.IsDown(t) ? QStringLiteral("down")
                                                                         : QStringLiteral("up"));
    }
}

bool TMainPages::ShowDirectoryOf(int tag)
{
    // Tags map by groups of three onto the three stacked bars. Any other tag returns false and
    // leaves the shown bar in place.
    if (tag >= 1 && tag <= 3)
        m_imBars->setCurrentWidget(m_bars.ColleagueBar);
    else if (tag >= 4 && tag <= 6)
        m_imBars->setCurrentWidget(m_bars.MeetingBar);
    else if (tag >= 7 && tag <= 9)
        m_imBars->setCurrentWidget(m_bars.RecentBar);
    else
        return false;
    return true;
}

void TMainPages::ShowColleagues()
{
    m_imBars->setCurrentWidget(m_bars.ColleagueBar);
}

void TMainPages::SetTabPicture(int tag, const QString& colour, const QString& name)
{
    QPixmap picture;
    const QString file = mainlayout::SkinPictureFile(colour, name);
    // A missing skin file or a failed load leaves the picture as it was.
    if (!file.isEmpty() && picture.load(file))
        m_tabPictures[size_t(tag)]->setPixmap(picture);
}

void TMainPages::TabPictureEnter(const QString& colour, int tag)
{
    // Hover decides which of the tab's pictures change and to which file. An empty list, for a
    // selected directory tab, leaves every picture untouched.
    for (const auto& [t, name] : m_tabStates.Hover(tag, true))
        SetTabPicture(t, colour, name);
}

void TMainPages::TabPictureLeave(const QString& colour, int tag)
{
    for (const auto& [t, name] : m_tabStates.Hover(tag, false))
        SetTabPicture(t, colour, name);
}

void TMainPages::SizeTabPictures()
{
    // Picture 2 is the first icon picture, so nothing is placed until it exists. Its width serves
    // as the icon width for both strips.
    if (!m_tabPictures[2])
        return;
    const int pageWidth = m_imPage->width();
    const int icon = m_tabPictures[2]->width();
    // Places pictures left to right from x 0, spacers at the spacer width and icons at the icon
    // width. Example: page 300, icon 25 and spacer 38 put pictures 1 to 3 at x 0, 38 and 63, and
    // picture 4 at 101.
    const auto place = [this](int first, int last, int spacer, int iconWidth) {
        int x = 0;
        for (int t = first; t <= last; ++t) {
            const bool isSpacer = mainlayout::TTabPictures::Kind(t) == u"space";
            const int w = isSpacer ? spacer : iconWidth;
            m_tabPictures[size_t(t)]->setGeometry(x, 0, w, mainlayout::TabStripHeight);
            x += w;
        }
    };
    place(1, 9, mainlayout::DirectorySpacerWidth(pageWidth, icon), icon);
    // The address page's own width is used once it is non-zero; until then the directory page's
    // width is used.
    place(
        10, 15,
        mainlayout::AddressSpacerWidth(m_addressPage->width() > 0 ? m_addressPage->width() : pageWidth, icon),
        icon);
}

void TMainPages::LayoutPanels(int fallbackWidth)
{
    // The button grids follow the page's width.
    const auto arrange = [](const QList<QToolButton*>& buttons, int width) {
        const QList<QPoint> corners = mainlayout::ButtonGrid(width, kGridButton, int(buttons.size()));
        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->move(corners[i]);
    };
    // A stack that has not been sized yet reports width 0, so the caller's fallback width is used
    // instead.
    const int width = m_pages->width() > 0 ? m_pages->width() : fallbackWidth;
    arrange(m_toolButtons, width);
    arrange(m_oaButtons, width);
}

void AddEmptyDirectoryNotes(const TDirectoryBars& bars)
{
    const struct {
        TUCGroupBar* bar;
        const char* text;
    } notes[] = {
        {bars.ColleagueBar, "组织结构还没有同事"},
        {bars.MeetingBar, "还没有会议室、多人会话或投票"},
        {bars.RecentBar, "还没有最近联系人"},
        {bars.CustomerBar, "通讯录中还没有联系人，点击上方“添加新名单”添加"},
    };
    for (const auto& n : notes) {
        // Null bars are skipped, so a partial set of bars gets notes only where bars exist.
        if (!n.bar)
            continue;
        auto* label = new QLabel(QString::fromUtf8(n.text), n.bar);
        label->setObjectName(QStringLiteral("EmptyNote"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(QStringLiteral("color: gray;"));
        TUCGroupBar* bar = n.bar;
        // The shared flag lets several model signals within one event-loop pass schedule a single
        // update.
        auto pending = std::make_shared<bool>(false);
        // Checked once per burst of changes: a list load inserts thousands of rows.
        auto check = [bar, label, pending] {
            if (*pending)
                return;
            *pending = true;
            // The timer uses the label as its context, so the update is dropped if the label is
            // destroyed first. The note is inset 10 pixels from the sides and bottom and 40 from
            // the top.
            QTimer::singleShot(0, label, [bar, label, pending] {
                *pending = false;
                // Members made on demand (the address book's customers) count too.
                label->setGeometry(bar->rect().adjusted(10, 40, -10, -10));
                // The note shows only while the model reports no members, and it is raised above
                // the bar's other children.
                label->setVisible(!bar->Model()->HasMembers());
                label->raise();
            });
        };
        QAbstractItemModel* model = bar->Model();
        // Row inserts, row removals and resets all trigger the check. Using the label as receiver
        // ends these connections together with the label.
        QObject::connect(model, &QAbstractItemModel::rowsInserted, label, check);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, label, check);
        QObject::connect(model, &QAbstractItemModel::modelReset, label, check);
        // The first check sets the note for the model's current contents.
        check();
    }
}
