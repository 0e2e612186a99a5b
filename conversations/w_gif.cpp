#include "conversations/w_gif.h"

#include "conversations/ImageEx.h"
#include "conversations/NotAvailable.h"
#include "conversations/URichEdit.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

QPointer<TForm_gif> EmoticonPicker;

namespace {

constexpr int CellSize = 24;
constexpr int CellPitch = 29;
constexpr int Columns = 15;

const char* const FaceNames[FaceCount] = {
    "微笑", "撇嘴", "色",     "发呆", "得意", "流泪", "害羞", "闭嘴",   "睡",    "大哭",   "尴尬",   "发怒",
    "调皮", "呲牙", "惊讶",   "难过", "酷",   "冷汗", "抓狂", "吐",     "偷笑",  "可爱",   "白眼",   "傲慢",
    "饥饿", "困",   "惊恐",   "流汗", "憨笑", "大兵", "奋斗", "咒骂",   "疑问",  "嘘..",   "晕",     "折磨",
    "衰",   "骷髅", "敲打",   "再见", "擦汗", "抠鼻", "鼓掌", "糗大了", "坏笑",  "左哼哼", "右哼哼", "哈欠",
    "鄙视", "委屈", "快哭了", "阴险", "亲亲", "吓",   "可怜", "菜刀",   "西瓜",  "啤酒",   "篮球",   "兵乓",
    "咖啡", "饭",   "猪头",   "玫瑰", "凋谢", "示爱", "爱心", "心碎",   "蛋糕",  "闪电",   "炸弹",   "刀",
    "足球", "瓢虫", "便便",   "月亮", "太阳", "礼物", "拥抱", "强",     "弱",    "握手",   "胜利",   "抱拳",
    "勾引", "拳头", "差劲",   "爱你", "NO",   "OK",   "爱情", "飞吻",   "跳跳",  "发抖",   "怄火",   "转圈",
    "磕头", "回头", "跳绳",   "挥手", "激动", "街舞", "献吻", "左太极", "右太极"};

} // namespace

TForm_gif::TForm_gif(QWidget* owner) : QWidget(owner, Qt::Popup)
{
    setFixedSize(452, 284);
    setStyleSheet(QStringLiteral("TForm_gif { background: white; }"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(3, 3, 3, 3);
    PageControl = new QTabWidget(this);
    auto* page = new QWidget(PageControl);
    FillDefaultPage(page);
    PageControl->addTab(page, QStringLiteral("默认"));
    root->addWidget(PageControl, 1);

    auto* bottom = new QHBoxLayout;
    ManageButton = new QPushButton(QStringLiteral("表情管理"), this);
    PageLabel = new QLabel(QStringLiteral("1/1"), this);
    PriorButton = new QPushButton(QStringLiteral("上页"), this);
    NextButton = new QPushButton(QStringLiteral("下页"), this);
    bottom->addWidget(ManageButton);
    bottom->addStretch(1);
    bottom->addWidget(PageLabel);
    bottom->addWidget(PriorButton);
    bottom->addWidget(NextButton);
    root->addLayout(bottom);
    connect(ManageButton, &QPushButton::clicked, this,
            [this] { ShowNotAvailable(this, QStringLiteral("表情管理")); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) { LastPageIndex = index; });
}

QString TForm_gif::FaceName(int face)
{
    if (face < 0 || face >= FaceCount)
        return {};
    return QString::fromUtf8(FaceNames[face]);
}

void TForm_gif::FillDefaultPage(QWidget* page)
{
    for (int n = 0; n < FaceCount; ++n) {
        auto* cell = new TImageEx(page);
        cell->setGeometry((n % Columns) * CellPitch + 2, (n / Columns) * CellPitch + 2, CellSize, CellSize);
        cell->Tag = n;
        cell->setToolTip(FaceName(n));
        cell->setAlignment(Qt::AlignCenter);
        QPixmap picture;
        const QString path = FacePicturePath(n);
        if (QFileInfo(path).isFile() && picture.load(path))
            cell->SetPicture(picture);
        else
            cell->setText(FaceName(n).left(1)); // no picture installed: the face's first character
        cell->setCursor(Qt::PointingHandCursor);
        cell->OnClick = [this](TImageEx* sender) { FaceClick(sender->Tag); };
        m_cells << cell;
    }
}

TImageEx* TForm_gif::FaceCell(int face) const
{
    return face >= 0 && face < m_cells.size() ? m_cells.at(face) : nullptr;
}

void TForm_gif::FaceClick(int face)
{
    if (face < 0 || face >= FaceCount)
        return;
    if (TargetWindow)
        SendMessage(TargetWindow, WM_FACE_SELECTED, WPARAM(face), 0);
    hide();
}

void TForm_gif::showEvent(QShowEvent* event)
{
    if (LastPageIndex >= PageControl->count())
        LastPageIndex = 0;
    PageControl->setCurrentIndex(LastPageIndex);
    QWidget::showEvent(event);
}
