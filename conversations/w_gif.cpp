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
    return ::FaceName(face);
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
