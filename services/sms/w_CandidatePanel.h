#pragma once
// The candidate panel of the workbench: group trees, candidate and reminder lists (Lists,
// which the workbench shows on its page "备选号码"), ticking, adding to the receivers, the
// group menu and dropped files.
#include "services/sms/CandidatePanel.h"

#include <QWidget>

class QCheckBox;
class QMenu;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TCandidatePanel : public QWidget {
    Q_OBJECT
public:
    TCandidatePanel(QWidget* parent, TCandidateSources sources, TAddReceivers addReceivers);

    // Asked of the user: a text (empty: cancelled), files to open, a file to save. Tests
    // answer instead of dialogs.
    std::function<QString(const QString& title, const QString& prompt, const QString& text)> AskText;
    std::function<QStringList()> AskOpenFiles;
    std::function<QString()> AskSaveFile;

    QTabWidget* PageControl1 = nullptr;
    QTreeWidget* GroupTree = nullptr; // 通讯录
    QTreeWidget* TreeView1 = nullptr; // 企业通讯
    QTreeWidget* AlertTree = nullptr; // 用户提醒
    QStackedWidget* Lists = nullptr;
    QWidget* Panel_Friend = nullptr;
    QWidget* Group_Type = nullptr;
    QTreeWidget* GroupUsers = nullptr;
    QTreeWidget* GroupUserType = nullptr;
    QCheckBox* CheckBox9 = nullptr;  // 全选 (candidates)
    QCheckBox* CheckBox10 = nullptr; // 反选
    QCheckBox* CheckBox3 = nullptr;  // 全选 (reminders)
    QPushButton* spSkinButton1 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QMenu* PMAddToRecv = nullptr;
    QPushButton* BTADD_Group_ViewBirthday = nullptr;
    QMenu* spSkinPopupMenu1 = nullptr;
    QMenu* MoveMenu = nullptr;
    QMenu* MergeMenu = nullptr;

    void ReloadGroupTree();
    void ReloadColleagueTree();
    void LoadGroupCustomers();
    void LoadGroupColleagues();
    void LoadReminders();
    // A click on the tick area of a candidate row; with shift the rows from the last one
    // clicked take its new state.
    void TickRow(int row, bool shift);
    void AddCheckedCandidates(TCarrierMode mode);
    void AddCheckedReminderRows();
    // The reminder rows the rule takes, ticked or not (a drag of the reminder tree).
    void AddAllReminderRows();
    // A drag out of the panel dropped on the receivers: a group tree adds its selected group
    // with its subgroups, the reminder tree every reminder row, the candidate list its ticked
    // rows. False for a drag that did not come from the panel.
    bool DropOnReceivers(const QMimeData* mime);
    // The tree or list of this panel a drag came from, or nullptr.
    QTreeWidget* DragSource(const QMimeData* mime) const;
    void AddGroupToReceivers();
    // The group menu's entries (by their captions).
    void RenameGroup();
    void DeleteGroup();
    void ImportNumberFiles(const QStringList& paths);
    void ImportClipboardNumbers();
    void ClearAll();
    void ExportGroup(bool all);
    // Files dropped on the workbench: each is imported into a group named after it, a
    // spreadsheet after a question; a file of another kind ends the drop.
    void DropFiles(const QStringList& paths);
    // The customer import ("客户资料导入") into the address book the panel shows.
    void OpenImportWizard();
    // The id of the selected address-book group, 0 when none.
    int SelectedGroup() const;
    // The caption of the selected node of the visible tree, without its count.
    QString ListCaption() const;

signals:
    void listsShown(); // the page of the left side changed: its list is the one to see

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLists();
    void buildGroupMenu();
    void prepareGroupMenu();
    void pageChanged();
    void importInto(const QString& groupName, const QString& text);
    void rememberCount(QTreeWidgetItem* node, const QString& caption, int rows);

    TCandidateSources m_sources;
    void AddReminderRows(bool tickedOnly);
    TAddReceivers m_add;
    int m_anchor = 0;
};
