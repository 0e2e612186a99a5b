#pragma once
// TForm_managerfeelings ("表情管理"): the account's custom-face groups and their faces. It
// adds and deletes groups, adds picture files to a group, deletes and reorders faces; each
// change is written to face.xml at once and the picker's tabs follow. One window at a
// time, found through OpenWindows under its caption; it frees itself when closed.
//
// TForm_addfeelings ("保存表情"): keeps a picture of a conversation as a face of a chosen
// group (opened modally by a chat window).
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TForm_gif;

class TForm_managerfeelings : public QDialog {
    Q_OBJECT
public:
    explicit TForm_managerfeelings(TForm_gif* picker);
    ~TForm_managerfeelings() override;

    QListWidget* GroupList = nullptr;
    QListWidget* FaceList = nullptr;

    // "添加分组" with the typed name (the input dialog's answer).
    void AddGroup(const QString& name);
    // "删除分组" of the selected group.
    void DeleteGroup();
    // "添加" with the chosen files (the picture dialog's answer).
    void AddFiles(const QStringList& files);
    // "删除" of the selected face.
    void DeleteFace();
    // "上移" / "下移" of the selected face.
    void MoveFace(int step);
    // Refills the face list of the selected group.
    void GroupSelected();

private:
    QString SelectedGroup() const;
    QString GroupFolder(const QString& group) const;
    void AddFaceItem(const QString& name, const QString& path);
    TForm_gif* m_picker;
    QString m_lastFolder;
};

class TForm_addfeelings : public QDialog {
    Q_OBJECT
public:
    // The picture to keep and the file name it is kept under.
    TForm_addfeelings(QWidget* parent, const QString& pictureFile, const QString& faceName);

    QComboBox* GroupBox = nullptr;
    QLineEdit* NameEdit = nullptr; // "表情名称" (read-only)
    QLineEdit* FileEdit = nullptr; // "表情文件" (read-only)

    // "确定": saves into the group's folder and adds it to face.xml; false keeps it open.
    bool Confirm();

private:
    QByteArray m_bytes;
    QString m_name;
};
