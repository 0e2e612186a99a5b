#pragma once
// The 通讯录 page: the address-book tree (the main window's CustomerBar) shows the
// address-book model, its two menus and drop run the model's operations, and the page's
// "添加新名单" / "添加目录" open the contact editor and add a top-level group. The tree
// follows the model's signals, so a change shows only once its statement went through.
#include "services/addressbook/AddressBookService.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <thread>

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

    // Reads the address book on a thread of its own and fills the tree on the main thread;
    // the tree is disabled meanwhile. loaded() follows.
    void LoadAddressBook();
    // Reads it again at once (after an import wrote the tables).
    void ReloadAddressBook();
    bool Loading() const { return m_loading; }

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
    // A double click on a customer (a single SMS to them).
    std::function<void(const TCustomerUser& customer)> OnCustomerDblClick;

    // The group a command acts on: the selected group, or the selected customer's group.
    TBarNode* CurrentGroup() const;
    TBarNode* GroupNode(int id) const;
    TBarNode* CustomerNode(int recordNo) const;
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
    void FillTree();
    void AddGroupNodes(TBarNode* parentNode, int group);
    TBarNode* AddCustomerNode(TBarNode* groupNode, const std::shared_ptr<TCustomerUser>& customer);
    void PlaceGroupNode(int id);
    void PlaceCustomerNode(int recordNo);
    void ShowResult(const TAddressResult& r) const;
    bool Ask(const QString& text) const;
    void DeleteNode(TBarNode* node);

    QWidget* m_owner;
    TUCGroupBar* m_bar;
    TQvDatabase* m_db = nullptr;
    std::unique_ptr<TAddressBook> m_book;
    QMenu* m_menu1 = nullptr;
    QMenu* m_menu2 = nullptr;
    QMenu* m_mergeMenu = nullptr;
    QMenu* m_moveMenu = nullptr;
    QMenu* m_customerMoveMenu = nullptr;
    std::thread m_loader;
    bool m_loading = false;
    int m_generation = 0;
};
