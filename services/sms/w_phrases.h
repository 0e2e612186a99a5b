#pragma once
// 常用短语: the modal dialog that picks a ready-made SMS text from the phrase library and keeps
// the library (categories added, renamed, deleted; phrases corrected and deleted).
#include "services/sms/Phrases.h"

#include <QDialog>
#include <memory>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

class TQvMsg : public QDialog {
    Q_OBJECT
public:
    // Without a database the dialog opens on data/data.mdb of the program.
    explicit TQvMsg(QWidget* owner = nullptr, TQvDatabase* db = nullptr, const QString& connection = {});
    ~TQvMsg() override;

    QTreeWidget* Groups = nullptr;
    QLineEdit* NewGroup = nullptr;
    QGroupBox* ContentPanel = nullptr;
    QPlainTextEdit* Content = nullptr;
    QTreeWidget* MsgList = nullptr;

    void LoadCategories();
    void LoadPhrases(const QString& category);
    void AddGroupClick();
    void GroupsEdited(QTreeWidgetItem* node);
    void DeleteGroupClick();
    void SaveClick();
    void DeleteMsgClick();
    // The text to send: Content as shown, possibly edited.
    QString ChosenText() const;
    qint64 ShownId() const { return m_shown; }

    int exec() override;

private:
    std::unique_ptr<TQvDatabase> m_ownDb;
    std::unique_ptr<sms::TPhrases> m_phrases;
    static constexpr int StoredNameRole = Qt::UserRole; // a category node's name in the library
    void AddCategoryNode(const QString& name);
    qint64 m_shown = 0;
};
