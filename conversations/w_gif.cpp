#include "conversations/w_gif.h"

#include "conversations/FaceXml.h"
#include "conversations/URichEdit.h"
#include "conversations/w_facemanager.h"
#include "core/DataModule.h"
#include "platform/TalkMessages.h"
#include "platform/ui/ImageEx.h"
#include "platform/ui/WindowPlacement.h"

#include <QDir>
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
    connect(ManageButton, &QPushButton::clicked, this, [this] { OpenManager(); });
    connect(PriorButton, &QPushButton::clicked, this, [this] { PriorPage(); });
    connect(NextButton, &QPushButton::clicked, this, [this] { NextPage(); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) { TabChanged(index); });

    // The custom groups of face.xml; a broken file or another root leaves "默认" alone.
    TFaceXml xml(CustomFaceXmlPath());
    if (!xml.Path().isEmpty() && xml.Load() == TFaceXml::State::Ok)
        for (const TFaceGroup& group : xml.Groups)
            AddGroupPage(group.Name);
    LastPageIndex = 0;
}

QString TForm_gif::FaceName(int face)
{
    return ::FaceName(face);
}

void TForm_gif::FillDefaultPage(QWidget* page)
{
    m_cells = FillPage(page, true);
}

QList<TImageEx*> TForm_gif::FillPage(QWidget* page, bool builtIn)
{
    QList<TImageEx*> cells;
    for (int n = 0; n < FaceCount; ++n) {
        auto* cell = new TImageEx(page);
        cell->setGeometry((n % Columns) * CellPitch + 2, (n / Columns) * CellPitch + 2, CellSize, CellSize);
        cell->setAlignment(Qt::AlignCenter);
        cell->setCursor(Qt::PointingHandCursor);
        cell->OnClick = [this](TImageEx* sender) { CellClick(sender); };
        cells << cell;
        if (!builtIn) {
            cell->Tag = CustomTag;
            continue;
        }
        cell->Tag = n;
        cell->setToolTip(FaceName(n));
        QPixmap picture;
        if (FaceAvailable(n) && picture.load(FacePicturePath(n))) {
            cell->SetPicture(picture);
        } else {
            // No picture installed: the face is not offered (it could not be shown).
            cell->setEnabled(false);
            cell->hide();
        }
    }
    return cells;
}

TImageEx* TForm_gif::FaceCell(int face) const
{
    return face >= 0 && face < m_cells.size() ? m_cells.at(face) : nullptr;
}

void TForm_gif::FaceClick(int face)
{
    if (face < 0 || face >= FaceCount)
        return;
    if (TargetWindow && FaceAvailable(face))
        SendMessage(TargetWindow, WM_FACE_SELECTED, WPARAM(face), 0);
    hide();
}

void TForm_gif::CellClick(TImageEx* cell)
{
    if (cell->Tag != CustomTag) {
        FaceClick(cell->Tag);
        return;
    }
    const QString path = cell->property("path").toString();
    if (!path.isEmpty() && TargetWindow)
        SendTextMessage(TargetWindow, WM_PICTURE_SELECTED, path);
    hide();
}

void TForm_gif::showEvent(QShowEvent* event)
{
    if (LastPageIndex >= PageControl->count())
        LastPageIndex = 0;
    if (PageControl->currentIndex() == LastPageIndex)
        TabChanged(LastPageIndex);
    else
        PageControl->setCurrentIndex(LastPageIndex);
    QWidget::showEvent(event);
}

void TForm_gif::AddGroupPage(const QString& group)
{
    const QString folder = CustomFaceFolder();
    if (!folder.isEmpty() && GroupNameProblem(group).isEmpty())
        QDir().mkpath(folder + group);
    auto* page = new QWidget(PageControl);
    m_customCells << FillPage(page, false);
    PageControl->addTab(page, group);
}

void TForm_gif::RemoveGroupPage(const QString& group)
{
    for (int i = 1; i < PageControl->count(); ++i) {
        if (PageControl->tabText(i) != group)
            continue;
        QWidget* page = PageControl->widget(i);
        m_customCells.removeAt(i - 1);
        PageControl->removeTab(i);
        delete page;
        return;
    }
}

bool TForm_gif::AddFaceToXml(const QString& group, const QString& face)
{
    const QString path = CustomFaceXmlPath();
    return !path.isEmpty() && ::AddFaceToXml(path, group, face);
}

QStringList TForm_gif::GroupNames() const
{
    QStringList names;
    for (int i = 1; i < PageControl->count(); ++i)
        names << PageControl->tabText(i);
    return names;
}

QList<TImageEx*> TForm_gif::Cells(int tab) const
{
    if (tab == 0)
        return m_cells;
    return tab > 0 && tab <= m_customCells.size() ? m_customCells.at(tab - 1) : QList<TImageEx*>();
}

namespace {

void EmptyCell(TImageEx* cell)
{
    cell->clear();
    cell->setProperty("path", QString());
    cell->setToolTip(QString());
    cell->Tag = TForm_gif::CustomTag;
}

void PlaceFace(TImageEx* cell, const QString& path)
{
    if (path.isEmpty())
        return;
    cell->setProperty("path", path);
    cell->setToolTip(QFileInfo(path).fileName());
    QPixmap picture;
    if (picture.load(path))
        cell->SetPicture(picture);
}

} // namespace

void TForm_gif::TabChanged(int index)
{
    LastPageIndex = index;
    if (index <= 0) {
        PageLabel->setText(QStringLiteral("1/1"));
        return;
    }
    // The first page: faces whose file exists, in order; the rest are only counted.
    const QList<TImageEx*> cells = Cells(index);
    for (TImageEx* cell : cells)
        EmptyCell(cell);
    TFaceXml xml(CustomFaceXmlPath());
    int shown = 0;
    if (!xml.Path().isEmpty() && xml.Load() == TFaceXml::State::Ok)
        if (const TFaceGroup* group = xml.Find(PageControl->tabText(index)))
            for (const QString& face : group->Faces) {
                const QString path = CustomFacePath(group->Name, face);
                if (path.isEmpty() || !QFileInfo(path).isFile())
                    continue;
                if (shown < cells.size())
                    PlaceFace(cells.at(shown), path);
                ++shown;
            }
    const int pages = std::max(1, (shown + CellsPerPage - 1) / CellsPerPage);
    PageLabel->setText(QStringLiteral("1/%1").arg(pages));
}

void TForm_gif::ShowCustomPage(int page)
{
    const int index = PageControl->currentIndex();
    const QList<TImageEx*> cells = Cells(index);
    for (TImageEx* cell : cells)
        EmptyCell(cell);
    const QString pages = PageLabel->text().section(u'/', 1);
    TFaceXml xml(CustomFaceXmlPath());
    if (xml.Path().isEmpty() || xml.Load() != TFaceXml::State::Ok)
        return;
    // Paging counts every entry; a missing file leaves its cell blank.
    if (const TFaceGroup* group = xml.Find(PageControl->tabText(index))) {
        const int first = (page - 1) * CellsPerPage;
        for (int i = 0; i < CellsPerPage && first + i < group->Faces.size(); ++i)
            PlaceFace(cells.at(i), CustomFacePath(group->Name, group->Faces.at(first + i)));
    }
    PageLabel->setText(QString::number(page) + u'/' + pages);
}

void TForm_gif::PriorPage()
{
    if (PageControl->currentIndex() <= 0)
        return;
    const int page = PageLabel->text().section(u'/', 0, 0).toInt();
    if (page < 2)
        return;
    ShowCustomPage(page - 1);
}

void TForm_gif::NextPage()
{
    if (PageControl->currentIndex() <= 0)
        return;
    const QString current = PageLabel->text().section(u'/', 0, 0);
    if (current == PageLabel->text().section(u'/', 1))
        return;
    ShowCustomPage(current.toInt() + 1);
}

void TForm_gif::OpenManager()
{
    if (CurrentAccount().Data)
        if (QWidget* open = qobject_cast<QWidget*>(
                WindowOf(CurrentAccount().Data->OpenWindows.Find(QStringLiteral("表情管理"))))) {
            placement::BringForward(open);
            return;
        }
    auto* manager = new TForm_managerfeelings(this);
    manager->show();
}
