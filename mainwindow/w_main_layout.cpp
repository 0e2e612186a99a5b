// Tform_main: the skin colours: the strip that chooses one, the pictures of the chosen
// colour, and telling the chat windows.
#include "mainwindow/w_main.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

namespace {

// Clicks on the colour strip, with their x position.
class TStripFilter : public QObject {
public:
    TStripFilter(QObject* parent, std::function<void(int x, int width)> onClick)
        : QObject(parent), m_onClick(std::move(onClick))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                m_onClick(int(mouse->position().x()), static_cast<QWidget*>(watched)->width());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(int, int)> m_onClick;
};

} // namespace

QString SkinColourAt(int x, int stripWidth)
{
    static const char* const colours[] = {"蓝色", "灰色", "绿色", "红色"};
    const int index = stripWidth > 0 ? int(double(x) / stripWidth * 4) : -1;
    return QString::fromUtf8(index >= 0 && index < 4 ? colours[index] : colours[0]);
}

void Tform_main::BuildSkinStrip()
{
    Button_ChangeSkin = new QToolButton(Panel_top);
    Button_ChangeSkin->setObjectName(QStringLiteral("Button_ChangeSkin"));
    Button_ChangeSkin->setText(QStringLiteral("换肤"));
    Button_ChangeSkin->setAutoRaise(true);
    if (auto* top = qobject_cast<QHBoxLayout*>(Panel_top->layout()))
        top->addWidget(Button_ChangeSkin);
    Panel_SkinList = new QLabel(this);
    Panel_SkinList->setObjectName(QStringLiteral("Panel_SkinList"));
    Panel_SkinList->setFixedSize(96, 14);
    Panel_SkinList->setScaledContents(true);
    Panel_SkinList->hide();
    Panel_SkinList->installEventFilter(
        new TStripFilter(this, [this](int x, int width) { ChooseSkin(SkinColourAt(x, width)); }));
    connect(Button_ChangeSkin, &QToolButton::clicked, this, [this] { ShowSkinList(true); });
}

void Tform_main::ShowSkinList(bool show)
{
    if (!Panel_SkinList)
        return;
    if (!show) {
        Panel_SkinList->hide();
        return;
    }
    const QPoint below = Button_ChangeSkin->mapTo(this, QPoint(0, Button_ChangeSkin->height() + 2));
    Panel_SkinList->move(width() - Panel_SkinList->width() - 10, below.y());
    Panel_SkinList->raise();
    Panel_SkinList->show();
}

void Tform_main::ChooseSkin(const QString& colour)
{
    ApplySkin(colour);
    DrawTabPictures(colour, -1);
    ShowSkinList(false);
}

void Tform_main::SkinApplied(const QString& colour)
{
    if (QvClient && !QvClient->UserName.isEmpty() && !UserDir.isEmpty()) {
        TIniFile ini(usercfg::PathIn(UserDir));
        ini.WriteString(QStringLiteral("CurrentConfig"), QStringLiteral("CurrentSkinColor"), colour);
    }
    UserPrefs.CurrentSkinColor = colour;
    BroadcastSkinChanged(colour);
    DrawTabPictures(colour, -1);
    if (!DataModule1)
        return;
    const TSkinData& skin = DataModule1->spSkinData1;
    if (Panel_SkinList)
        if (const QString strip = skin.Picture(QStringLiteral("SkinStrip")); QFile::exists(strip))
            Panel_SkinList->setPixmap(QPixmap(strip));
    if (const QString title = skin.Picture(QStringLiteral("ImageTitle")); QFile::exists(title))
        LoadTitlePicture(title);
}

bool Tform_main::LoadTitlePicture(const QString& path)
{
    QPixmap picture;
    if (!QFile::exists(path) || !picture.load(path))
        return false;
    TitlePicture = picture;
    QPalette pal = Panel_top->palette();
    pal.setBrush(QPalette::Window, QBrush(picture.scaled(Panel_top->size().expandedTo(QSize(240, 24)))));
    Panel_top->setPalette(pal);
    Panel_top->setAutoFillBackground(true);
    return true;
}

void Tform_main::AddEmptyNotes()
{
    const struct {
        TUCGroupBar* bar;
        const char* text;
    } notes[] = {
        {Bars.ColleagueBar, "组织结构还没有同事"},
        {Bars.MeetingBar, "还没有会议室、多人会话或投票"},
        {Bars.RecentBar, "还没有最近联系人"},
        {Bars.CustomerBar, "通讯录中还没有联系人，点击上方“添加新名单”添加"},
    };
    for (const auto& n : notes) {
        if (!n.bar)
            continue;
        auto* label = new QLabel(QString::fromUtf8(n.text), n.bar);
        label->setObjectName(QStringLiteral("EmptyNote"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(QStringLiteral("color: gray;"));
        TUCGroupBar* bar = n.bar;
        auto pending = std::make_shared<bool>(false);
        // Checked once per burst of changes: a list load inserts thousands of rows.
        auto check = [bar, label, pending] {
            if (*pending)
                return;
            *pending = true;
            QTimer::singleShot(0, label, [bar, label, pending] {
                *pending = false;
                TMemberList members;
                bar->GetMemberList(members, nullptr, true);
                label->setGeometry(bar->rect().adjusted(10, 40, -10, -10));
                label->setVisible(members.isEmpty());
                label->raise();
            });
        };
        QAbstractItemModel* model = bar->Model();
        connect(model, &QAbstractItemModel::rowsInserted, label, check);
        connect(model, &QAbstractItemModel::rowsRemoved, label, check);
        connect(model, &QAbstractItemModel::modelReset, label, check);
        check();
    }
}
