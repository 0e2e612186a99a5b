#pragma once
// The 通讯录 page: the address-book tree (the main window's CustomerBar) shows the
// address-book model, its two menus and drop run the model's operations, and the page's
// "添加新名单" / "添加目录" open the contact editor and add a top-level group. The tree
// follows the model's signals, so a change shows only once its statement went through.
#include "services/addressbook/AddressBookService.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class TBarNode;
class TQvDatabase;
class TUCGroupBar;
class QWidget;

class TAddressBookPage : public QObject {
    Q_OBJECT
public:
    TAddressBookPage(QWidget* owner, TUCGroupBar* bar);
    ~TAddressBookPage() override;

    // Binds the page to the signed-in account's database (nullptr unbinds).
    void SetDatabase(TQvDatabase* db, const QString& connection);
    TAddressBook* Book() const { return m_book.get(); }

    // Empties the tree at once, reads the address book on a thread of its own and fills the
    // tree on the main thread; the tree is disabled meanwhile. loaded() follows.
    void LoadAddressBook();
    // Reads it again at once (after an import wrote the tables).
    void ReloadAddressBook();
    bool Loading() const { return m_loading; }
    // How long one slice of a loading fill may hold the main thread.
    int SliceMs = 5;

    // --- Commands (menus and the page's tabs) ---
    void mi_NewRootClick();
    void AddSubGroup(TBarNode* parent);
    void mi_ModifyGroupNameClick();
    void mi_DeleteGroupClick();
    void MergeGroup(TBarNode* source, TBarNode* target);
    // Moves a group or customer under target after asking; false when nothing moved.
    bool MoveGroup(TBarNode* node, TBarNode* target);
    void MoveDroppedCustomers(TBarNode* target, const QList<TBarNode*>& nodes);
    void mi_NewCustomerClick();
    void EditCustomer(TBarNode* customer = nullptr);
    void N4Click(); // 删除名单
    void CustomerMoveTo(int group);
    // 导出 / 导出当前组用户 (the selection) and 导出所有用户 (all).
    void ExportCustomers(bool all);

    QMenu* PopupMenu1() const { return m_menu1; }
    QMenu* PopupMenu2() const { return m_menu2; }
    void PopupMenu1Popup();
    void PopupMenu2Popup();

    // The questions and the name dialog; tests replace them.
    std::function<bool(const QString& caption, const QString& prompt, QString* answer)> AskText;
    // The save dialog of the export; an empty answer cancels.
    std::function<QString(const QString& caption, const QString& proposed, const QString& filter)>
        AskSaveFile;
    // Opens the contact editor for a new customer of the group, or on a customer.
    std::function<void(TAddressBook& book, int group, int recordNo)> OpenEditor;
    // Whether the account has the network fax (the customer menu's 发送传真).
    std::function<bool()> NetFaxEnabled;
    // Whether the account may send voice SMS (the customer menu's 发送语音短信).
    std::function<bool()> VoiceSmsEnabled;
    // Whether the account has the network phone, and the main window's feature check that
    // every phone entry asks first.
    std::function<bool()> PhoneEnabled;
    std::function<bool(const QString& feature)> CheckFeature;
    // Opens the single-SMS window to these customers (kindIndex 1: a voice SMS).
    std::function<void(const QList<std::shared_ptr<TCustomerUser>>& customers, int kindIndex)> OpenSms;
    // SMS to the customer of the node, or to every customer under the group of the node;
    // without a node to the selected customer (a double click, the customer menu).
    void SmsToAddressEntry(TBarNode* node = nullptr);
    // The customers of the group menu's commands: with one node selected every customer
    // under its group, with several the selected customers and those under the selected
    // groups, with none every customer; each once, in tree order.
    QList<int> SelectionCustomers() const;

    // The group a command acts on: the selected group, or the selected customer's group.
    TBarNode* CurrentGroup() const;
    // A group's customers get their nodes when the tree first needs them: the group is
    // opened, or a customer of it is looked up (CustomerNode, the tree's FindMemberNode).
    // GroupNode answers the group's node with its customers made.
    TBarNode* GroupNode(int id);
    TBarNode* CustomerNode(int recordNo);
    // Makes the nodes of the group's customers that have none yet, once per group node.
    void MakeCustomerNodes(TBarNode* groupNode);
    bool CustomersMade(const TBarNode* groupNode) const { return m_made.contains(groupNode); }
    static int NodeNumber(const TBarNode* node);
    // The image of a customer in the small image list: counted from its end by sex.
    int CustomerImage(const TCustomerUser& customer) const;

signals:
    void loaded();

private:
    void FinishLoad(int generation, TAddressBookData data);
    void BuildMenus();
    void BuildGroupMenus(QMenu* menu, int parent, bool skipMerge, const QString& prefix);
    void Observe();
    // Fills the tree from the model in tree order. During a load it goes a slice at a time
    // (the main thread stays free for the user), the load ending when the tree is full; any
    // change of the model meanwhile starts it again. Otherwise it fills at once.
    void FillTree();
    void FillSlice(int generation);
    void FinishFill();
    // During a sliced fill: starts it again and answers true (the change is then read).
    bool RestartFill();
    TBarNode* AddGroupNode(TBarNode* parentNode, int group);
    // At the end of the group, or before the node given.
    TBarNode* AddCustomerNode(TBarNode* groupNode, const std::shared_ptr<TCustomerUser>& customer,
                              TBarNode* before = nullptr);
    void PlaceGroupNode(int id);
    void PlaceCustomerNode(int recordNo);
    // The nodes as they stand, nothing made.
    TBarNode* FindGroupNode(int id) const;
    TBarNode* FindCustomerNode(int recordNo) const;
    // Adds the nodes of the group's customers that have none.
    void AddMissingCustomers(TBarNode* groupNode);
    // Forgets the group node and the groups under it (before they go).
    void ForgetGroupNodes(TBarNode* groupNode);
    void ShowResult(const TAddressResult& r) const;
    bool Ask(const QString& text) const;
    void DeleteNode(TBarNode* node);

    QWidget* m_owner;
    TUCGroupBar* m_bar;
    QPointer<TUCGroupBar> m_barAlive; // the hooks set on the bar go with the page
    TQvDatabase* m_db = nullptr;
    std::unique_ptr<TAddressBook> m_book;
    QMenu* m_menu1 = nullptr;
    QMenu* m_menu2 = nullptr;
    QMenu* m_mergeMenu = nullptr;
    QMenu* m_moveMenu = nullptr;
    QMenu* m_customerMoveMenu = nullptr;
    // The walk of a sliced fill: per level the group's node, its customers, its subgroups.
    struct TFillFrame {
        TBarNode* node;
        QList<int> customers;
        QList<int> subgroups;
        int nextCustomer = 0;
        int nextSubgroup = 0;
    };
    std::vector<TFillFrame> m_fill;
    QSet<const TBarNode*> m_made; // group nodes whose customers have their nodes
    int m_fillGeneration = 0;
    bool m_filling = false;
    std::unique_ptr<TAddressReader> m_reader; // made with the book
    bool m_loading = false;
    int m_generation = 0;
};
