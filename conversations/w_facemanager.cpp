/*
 * Manages the account's custom-face groups on disk and in face.xml, and saves one conversation
 * picture as a face. TForm_managerfeelings lists group names on the left, taken from the picker
 * TForm_gif when one is given, and the selected group's faces on the right. Its handlers change
 * the group folders under CustomFaceFolder, face.xml and, when a picker exists, its group pages
 * together. face.xml is loaded afresh through TFaceXml in each handler instead of being kept in
 * memory. TForm_addfeelings reads the picture bytes once when it is built and writes them into the
 * chosen group's folder on confirm, registering the name through EmoticonPicker or directly in
 * face.xml.
 */
#include "conversations/w_facemanager.h"

#include "conversations/FaceXml.h"
#include "conversations/URichEdit.h"
#include "conversations/w_gif.h"
#include "core/DataModule.h"
#include "platform/MessageBox.h"
#include "platform/SafeWrite.h"
#include "platform/WindowMessages.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("表情管理");
// 307200 is 300 × 1024 bytes, the limit that the "300k" messages name.
constexpr qint64 MaxFaceBytes = 307200;

QPixmap Thumbnail(const QString& path)
{
    QPixmap picture;
    if (!picture.load(path))
        return {};
    // Thumbnails are forced to 32×32 without keeping the aspect ratio; a failed load returns a
    // null pixmap, which GroupSelected uses to skip unreadable files.
    return picture.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPushButton* Button(const QString& text, QWidget* parent, QLayout* layout)
{
    auto* button = new QPushButton(text, parent);
    layout->addWidget(button);
    return button;
}

} // namespace

TForm_managerfeelings::TForm_managerfeelings(TForm_gif* picker)
    : QDialog(picker, Qt::Window), m_picker(picker)
{
    // The window frees itself when closed, so the destructor's OpenWindows removal runs at that
    // point.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    resize(420, 360);
    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    GroupList = new QListWidget(this);
    left->addWidget(GroupList, 1);
    auto* groupButtons = new QHBoxLayout;
    auto* addGroup = Button(QStringLiteral("添加分组"), this, groupButtons);
    auto* deleteGroup = Button(QStringLiteral("删除分组"), this, groupButtons);
    left->addLayout(groupButtons);
    root->addLayout(left, 1);
    FaceList = new QListWidget(this);
    FaceList->setIconSize(QSize(32, 32));
    // The item style gives every face row a 50 px box, matching the size hint AddFaceItem sets.
    FaceList->setStyleSheet(QStringLiteral(
        "QListWidget::item { height: 50px; border: 1px solid rgb(21,19,19); border-radius: 4px;"
        " background: rgb(247,247,255); margin: 3px; }"
        "QListWidget::item:selected { background: rgb(181,179,255); color: blue; }"));
    root->addWidget(FaceList, 2);
    auto* right = new QVBoxLayout;
    auto* up = Button(QStringLiteral("上移"), this, right);
    auto* down = Button(QStringLiteral("下移"), this, right);
    auto* add = Button(QStringLiteral("添加"), this, right);
    auto* remove = Button(QStringLiteral("删除"), this, right);
    right->addStretch(1);
    auto* close = Button(QStringLiteral("关闭(&C)"), this, right);
    root->addLayout(right);

    connect(addGroup, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString name =
            QInputDialog::getText(this, QStringLiteral("新增分组"), QStringLiteral("请输入组名    "),
                                  QLineEdit::Normal, QString(), &ok);
        // Cancelling the input dialog leaves ok false and adds nothing; an empty confirmed name is
        // rejected inside AddGroup.
        if (ok)
            AddGroup(name);
    });
    connect(deleteGroup, &QPushButton::clicked, this, [this] { DeleteGroup(); });
    connect(add, &QPushButton::clicked, this, [this] {
        // Files are asked for only after a group is selected, since they are copied into that
        // group's folder.
        if (SelectedGroup().isEmpty()) {
            TSkinMessage::Show(this, QStringLiteral("请先选择分组"));
            return;
        }
        const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("请选择小于300k的图片"),
                                                                m_lastFolder, PictureFileFilter());
        if (!files.isEmpty())
            AddFiles(files);
    });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteFace(); });
    connect(up, &QPushButton::clicked, this, [this] { MoveFace(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveFace(1); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Each change of the selected group rebuilds the face list from face.xml.
    connect(GroupList, &QListWidget::currentRowChanged, this, [this] { GroupSelected(); });

    // Without a picker the group list starts empty.
    if (m_picker)
        GroupList->addItems(m_picker->GroupNames());
    if (CurrentAccount().Data)
        CurrentAccount().Data->OpenWindows.Add(Caption, HandleOf(this));
}

TForm_managerfeelings::~TForm_managerfeelings()
{
    if (CurrentAccount().Data)
        CurrentAccount().Data->OpenWindows.Remove(Caption, HandleOf(this));
}

QString TForm_managerfeelings::SelectedGroup() const
{
    const QListWidgetItem* item = GroupList->currentItem();
    return item ? item->text() : QString();
}

QString TForm_managerfeelings::GroupFolder(const QString& group) const
{
    // A group "work" gives CustomFaceFolder() + "work/".
    return CustomFaceFolder() + group + u'/';
}

void TForm_managerfeelings::AddFaceItem(const QString& name, const QString& path)
{
    auto* item = new QListWidgetItem(QIcon(Thumbnail(path)), name, FaceList);
    item->setSizeHint(QSize(0, 50));
}

void TForm_managerfeelings::GroupSelected()
{
    FaceList->clear();
    const QString group = SelectedGroup();
    TFaceXml xml(CustomFaceXmlPath());
    // An empty selection or a face.xml that fails to load leaves the face list empty.
    if (group.isEmpty() || xml.Load() != TFaceXml::State::Ok)
        return;
    if (const TFaceGroup* entry = xml.Find(group))
        for (const QString& face : entry->Faces) {
            const QString path = CustomFacePath(group, face);
            // Faces whose file is missing or is not a loadable picture are left out of the list
            // but stay in face.xml.
            if (!path.isEmpty() && QFileInfo(path).isFile() && !Thumbnail(path).isNull())
                AddFaceItem(face, path);
        }
}

void TForm_managerfeelings::AddGroup(const QString& name)
{
    if (name.isEmpty())
        return;
    // Names are compared exactly, so names differing only in case are both accepted.
    if (!GroupList->findItems(name, Qt::MatchExactly).isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("该组名已存在"));
        return;
    }
    // The name becomes a folder under face/: it must be a plain folder name.
    if (const QString problem = GroupNameProblem(name); !problem.isEmpty()) {
        TSkinMessage::Show(this, problem);
        return;
    }
    GroupList->addItem(name);
    // Both branches register the new group with an empty face name; with a picker, its new group
    // page is added first.
    if (m_picker) {
        m_picker->AddGroupPage(name);
        m_picker->AddFaceToXml(name, QString());
    } else {
        AddFaceToXml(CustomFaceXmlPath(), name, QString());
    }
    // mkpath also succeeds when the folder already exists.
    QDir().mkpath(GroupFolder(name));
}

void TForm_managerfeelings::DeleteGroup()
{
    const QString group = SelectedGroup();
    if (group.isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请先选择组名"));
        return;
    }
    if (!TSkinMessage::Ask(QStringLiteral("是否真的删除整个组") + group))
        return;
    // The row is taken out before face.xml is loaded, so a load failure leaves the group gone from
    // the list but still in the file and the picker.
    delete GroupList->takeItem(GroupList->currentRow());
    FaceList->clear();
    // Only names that GroupNameProblem accepts are turned into a folder path for rmdir.
    if (GroupNameProblem(group).isEmpty())
        QDir().rmdir(GroupFolder(group)); // only when empty: the pictures stay
    TFaceXml xml(CustomFaceXmlPath());
    if (xml.Load() != TFaceXml::State::Ok)
        return;
    // Only the first group with that name is removed, and the file is saved only when such a group
    // is found.
    for (int i = 0; i < xml.Groups.size(); ++i)
        if (xml.Groups.at(i).Name == group) {
            xml.Groups.removeAt(i);
            xml.Save();
            if (m_picker)
                m_picker->RemoveGroupPage(group);
            return;
        }
}

void TForm_managerfeelings::AddFiles(const QStringList& files)
{
    const QString group = SelectedGroup();
    // A group name that GroupNameProblem rejects stops the whole batch, since its folder would be
    // the copy target.
    if (group.isEmpty() || files.isEmpty() || !GroupNameProblem(group).isEmpty())
        return;
    m_lastFolder = QFileInfo(files.first()).absolutePath();
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        const bool listed = !FaceList->findItems(name, Qt::MatchExactly).isEmpty();
        // The duplicate and size checks run only when a single file is chosen; with several files,
        // each is copied whatever its size, and an already listed name is copied over the existing
        // file.
        if (files.size() == 1) {
            if (listed) {
                TSkinMessage::Show(this, QStringLiteral("重名文件不允许加入"));
                return;
            }
            if (QFileInfo(file).size() > MaxFaceBytes) {
                TSkinMessage::Show(this, QStringLiteral("请选择300k以下的图片"));
                return;
            }
        }
        const QString target = GroupFolder(group) + name;
        QDir().mkpath(GroupFolder(group));
        // Copying is skipped when the chosen file already is the target, for example a picture
        // picked from the group's own folder.
        if (QFileInfo(file).absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
            safewrite::CopyFile(file, target);
        }
        // An already listed name gets no second row and no second face.xml entry.
        if (listed)
            continue;
        AddFaceItem(name, target);
        if (m_picker)
            m_picker->AddFaceToXml(group, name);
        else
            AddFaceToXml(CustomFaceXmlPath(), group, name);
    }
}

void TForm_managerfeelings::DeleteFace()
{
    QListWidgetItem* item = FaceList->currentItem();
    if (!item) {
        TSkinMessage::Show(this, QStringLiteral("请先选择图片"));
        return;
    }
    const QString group = SelectedGroup();
    if (group.isEmpty())
        return;
    const QString name = item->text();
    if (!TSkinMessage::Ask(QStringLiteral("是否真的删除") + name))
        return;
    // The row is removed before face.xml is loaded; if the load fails, the face stays in the file
    // and on disk.
    delete FaceList->takeItem(FaceList->row(item));
    TFaceXml xml(CustomFaceXmlPath());
    if (xml.Load() != TFaceXml::State::Ok)
        return;
    TFaceGroup* entry = xml.Find(group);
    // A name not found in the group leaves the file and face.xml untouched.
    if (!entry || !entry->Faces.removeOne(name))
        return;
    // Another entry of the group may still name the file: it stays then.
    if (!entry->Faces.contains(name) && !CustomFacePath(group, name).isEmpty())
        QFile::remove(CustomFacePath(group, name));
    // face.xml is saved after the file check, also when another entry keeps the file.
    xml.Save();
}

void TForm_managerfeelings::MoveFace(int step)
{
    const int row = FaceList->currentRow();
    const int other = row + step;
    const QString group = SelectedGroup();
    // Moving the top row up (row 0, step -1) or the bottom row down ends here.
    if (group.isEmpty() || row < 0 || other < 0 || other >= FaceList->count())
        return;
    const QString name = FaceList->item(row)->text();
    const QString otherName = FaceList->item(other)->text();
    TFaceXml xml(CustomFaceXmlPath());
    if (xml.Load() != TFaceXml::State::Ok)
        return;
    TFaceGroup* entry = xml.Find(group);
    // The face.xml position is looked up by name, because the list skips faces whose file is
    // missing, so the list row and the xml index can differ.
    const int at = entry ? int(entry->Faces.indexOf(name)) : -1;
    const int to = at + step;
    if (at < 0 || to < 0 || to >= entry->Faces.size())
        return;
    // The names of the two entries are exchanged; the entries keep their places.
    entry->Faces.swapItemsAt(at, to);
    xml.Save();
    // The two rows trade text and icon instead of moving items, and the selection follows the
    // moved face.
    QListWidgetItem* a = FaceList->item(row);
    QListWidgetItem* b = FaceList->item(other);
    const QIcon icon = a->icon();
    a->setIcon(b->icon());
    a->setText(otherName);
    b->setIcon(icon);
    b->setText(name);
    FaceList->setCurrentRow(other);
}

TForm_addfeelings::TForm_addfeelings(QWidget* parent, const QString& pictureFile, const QString& faceName)
    : QDialog(parent), m_name(faceName)
{
    setWindowTitle(QStringLiteral("保存表情"));
    QFile file(pictureFile);
    // An unreadable picture leaves m_bytes empty, and Confirm then refuses to save.
    if (file.open(QIODevice::ReadOnly))
        m_bytes = file.readAll();
    auto* root = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    QPixmap pixmap;
    pixmap.loadFromData(m_bytes);
    const bool gif = faceName.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive);
    // A GIF of at most 20480 bytes is shown at full size; any other picture is scaled to fit 96×96
    // with its aspect ratio kept.
    if (gif && m_bytes.size() <= 20480)
        picture->setPixmap(pixmap);
    else
        picture->setPixmap(pixmap.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    root->addWidget(picture, 0, Qt::AlignCenter);
    auto* form = new QFormLayout;
    FileEdit = new QLineEdit(faceName, this);
    FileEdit->setReadOnly(true);
    GroupBox = new QComboBox(this);
    NameEdit = new QLineEdit(faceName, this);
    // The name is read-only, so the face is always saved under the name the opener passed.
    NameEdit->setReadOnly(true);
    form->addRow(QStringLiteral("表情文件"), FileEdit);
    form->addRow(QStringLiteral("分组"), GroupBox);
    form->addRow(QStringLiteral("表情名称"), NameEdit);
    root->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = Button(QStringLiteral("确定"), this, buttons);
    auto* cancel = Button(QStringLiteral("取消"), this, buttons);
    root->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Confirm())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Groups come from EmoticonPicker; without it the box stays empty and Confirm asks for a group
    // first.
    if (EmoticonPicker)
        GroupBox->addItems(EmoticonPicker->GroupNames());
    if (GroupBox->count() > 0)
        GroupBox->setCurrentIndex(0);
}

bool TForm_addfeelings::Confirm()
{
    const QString group = GroupBox->currentText();
    if (group.isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请先选择分组"));
        return false;
    }
    // The folder follows the same layout as GroupFolder: the custom-face folder, the group name
    // and a slash.
    const QString folder = CustomFaceFolder() + group + u'/';
    QDir().mkpath(folder);
    // A failed write returns false and keeps the dialog open, and face.xml is not touched.
    if (m_bytes.isEmpty() || !safewrite::WriteFile(folder + m_name, m_bytes)) {
        TSkinMessage::Show(this, QStringLiteral("存文件失败"));
        return false;
    }
    if (EmoticonPicker)
        EmoticonPicker->AddFaceToXml(group, m_name);
    else
        AddFaceToXml(CustomFaceXmlPath(), group, m_name);
    return true;
}
