#pragma once
// The address book: the account's customer groups (table 目录表, a tree) and customers
// (table 用户表, each in one group). TAddressBook holds them in memory and carries out every
// change: the statement first, then the memory, then a signal, so that whatever shows the
// address book (the main window's tree, the recipient picker) follows one model and never
// shows a change the database refused. Everything but Read runs on the main thread.
#include "core/ContactRecords.h"
#include "services/addressbook/CustomerTable.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QDate;
class QWidget;
class TQvDatabase;

struct TAddressGroup {
    int Id = 0;     // 目录编号
    int Parent = 0; // 上级目录; 0 at the top level
    QString Name;   // 目录名称
};

// The model's lookups: groups and customers by number, and each level in order.
struct TAddressIndex {
    QHash<int, TAddressGroup> groups;
    TCustomerTable customers;
    QHash<int, QList<int>> subgroups; // parent -> groups, by number
    QHash<int, QList<int>> members;   // group -> customers, by record number
    // The levels again from groups and customers.
    void Rebuild();
    // The customer's record, made on first use; nullptr when there is no such customer.
    std::shared_ptr<TCustomerUser> Record(int recordNo) const;
};

// What one read of the two tables gives: groups parents first, each level by number;
// customers by record number, as rows (record number, group, the place of the columns), or,
// built by hand, as whole records. Read indexes them too (off the main thread), moving them
// from the lists into the index.
struct TAddressBookData {
    bool ok = false;
    QString error;
    std::vector<TAddressGroup> groups;
    std::vector<std::shared_ptr<TCustomerUser>> customers;
    std::shared_ptr<TCustomerRows> rows;
    bool indexed = false;
    TAddressIndex index;
    // Moves the lists into the index.
    void Index();
};

// The outcome of an operation: ok, or the message to show the user.
struct TAddressResult {
    bool ok = false;
    QString message;
    int id = 0; // the new group's or customer's number
    static TAddressResult Fail(const QString& text) { return {false, text, 0}; }
    static TAddressResult Done(int id = 0) { return {true, QString(), id}; }
};

class TAddressBook : public QObject {
    Q_OBJECT
public:
    static constexpr int GroupNameBytes = 50;
    static inline const QString Blacklist = QStringLiteral("黑名单");
    static inline const QString EmptyCaption = QStringLiteral("空");

    TAddressBook(TQvDatabase& db, QString connection, QObject* parent = nullptr);
    ~TAddressBook() override;

    // The signed-in account's address book, which the main window shows (nullptr when none);
    // the sending windows' pickers browse it. Main thread only.
    static TAddressBook* Current();
    static void SetCurrent(TAddressBook* book);

    // Reads both tables. Safe on any thread (each thread has its own connection). A
    // customer whose row is as in the rows of an earlier read keeps its columns there.
    static TAddressBookData Read(TQvDatabase& db, const QString& connection,
                                 std::shared_ptr<const TCustomerRows> earlier = nullptr);
    // Opens the calling thread's connection and prepares Read's statements.
    static void Connect(TQvDatabase& db, const QString& connection);
    // Takes a read's result and tells the observers (reset). A failed read keeps nothing.
    // Answers what the book held before, for the caller to free where it costs nothing.
    TAddressIndex Apply(TAddressBookData data);
    bool Load();
    void Clear();
    bool Loaded() const { return m_loaded; }
    const QString& Connection() const { return m_connection; }
    TQvDatabase& Database() const { return m_db; }

    // --- Lookups ---
    const TAddressGroup* Group(int id) const;
    // Subgroups in display order: by number, and at the top level "黑名单" last.
    QList<int> Subgroups(int parent) const;
    QList<int> CustomersOf(int group) const; // by record number
    std::shared_ptr<TCustomerUser> Customer(int recordNo) const;
    // The customer's group without making its record; 0 when there is no such customer.
    int GroupOf(int recordNo) const;
    int GroupCount() const { return int(m_index.groups.size()); }
    int CustomerCount() const { return int(m_index.customers.Size()); }
    // The customers as the last read left them (for the next read to compare with).
    std::shared_ptr<const TCustomerRows> Rows() const { return m_index.customers.Rows(); }
    // True when ancestor is group itself or one of its parents.
    bool IsWithin(int group, int ancestor) const;
    // The group and every group under it, parents first.
    QList<int> Subtree(int group) const;
    // Every customer of the group and its subgroups.
    QList<int> CustomersUnder(int group) const;
    // The group's customers, then each subgroup's in turn (the export's order).
    QList<int> CustomersInTreeOrder(int group) const;
    QList<int> AllCustomers() const; // by record number
    // Writes the customers to an .xlsx workbook (sheet "Sheet1", a header row); id = the
    // number of rows written, message = what a cell could not hold as it was (empty when none).
    TAddressResult Export(const QList<int>& recordNos, const QString& fileName) const;
    // The record number of another customer with that mobile number, 0 when none.
    int FindMobile(const QString& mobile, int exceptRecordNo) const;

    // --- Groups ---
    TAddressResult AddGroup(int parent, const QString& name);
    TAddressResult RenameGroup(int id, const QString& name);
    TAddressResult DeleteGroup(int id); // its subgroups and every customer in them too
    TAddressResult MoveGroup(int id, int target);
    TAddressResult MergeGroup(int source, int target);

    // --- Customers ---
    TAddressResult AddCustomer(const TCustomerUser& customer); // id = the new 记录编号
    // Writes the row with customer.RecordNo; a row deleted meanwhile is said so.
    TAddressResult UpdateCustomer(const TCustomerUser& customer);
    TAddressResult DeleteCustomer(int recordNo);
    TAddressResult MoveCustomer(int recordNo, int target);
    // Numbers into a group as new customers (备注 "无"), each distinct number once, all in
    // one transaction: none is stored when one fails. id = the customers added.
    TAddressResult ImportMobiles(int group, const QStringList& numbers);
    // Every group and customer, in one transaction.
    TAddressResult ClearAll();

    // The caption of a group or customer node.
    static QString CaptionOf(const QString& name) { return name.isEmpty() ? EmptyCaption : name; }
    // Text cut to what its column holds, whole characters only.
    static QString CutToColumn(const QString& text, int bytes);

signals:
    void reset();
    void groupAdded(int id);
    void groupRenamed(int id);
    void groupRemoved(int id); // with everything under it
    void groupMoved(int id);   // now under Group(id)->Parent
    void groupsMerged(int source, int target);
    void customerAdded(int recordNo);
    void customerChanged(int recordNo);
    void customerRemoved(int recordNo, int group);
    void customerMoved(int recordNo, int fromGroup);

private:
    TAddressResult Run(const QString& sql, const QVariantList& params, qint64* lastId = nullptr);
    bool NameTaken(int parent, const QString& name, int except) const;

    TQvDatabase& m_db;
    QString m_connection;
    bool m_loaded = false;
    TAddressIndex m_index;
};

// The thread that reads an address book off the main thread. It stays for the next read, so
// its connection to the database stays open and its statements prepared: a load costs the
// read, not a new connection. A replaced book is freed on it as well.
class TAddressReader {
public:
    TAddressReader();
    // Ends once the work queued is done; the thread's connections close with it.
    ~TAddressReader();
    TAddressReader(const TAddressReader&) = delete;
    TAddressReader& operator=(const TAddressReader&) = delete;

    // Runs the work on the thread, after the work queued before it.
    void Queue(std::function<void()> work);
    // Waits until the work queued so far is done.
    void Wait();

private:
    struct TState;
    std::unique_ptr<TState> d;
};

// What the contact editor needs from the main window: the lunar calendar.
struct TMobileEditorHooks {
    std::function<QString(const QDate& date)> LunarText;
    // Opens the calendar as a date picker on the shown date; false when nothing was picked.
    std::function<bool(const QDate& shown, QDate* picked, QString* lunar)> PickLunarDate;
};

// Opens the contact editor "编辑号码" (modeless, freed when closed) for a new customer of
// the group (recordNo 0) or on the customer with that record number.
QWidget* OpenMobileEditor(QWidget* owner, TAddressBook& book, int group, int recordNo,
                          const TMobileEditorHooks& hooks);

// The entry checks of the contact editor, in their order: the message of the first that
// fails and the field it names (the editor's control name), or an empty message.
struct TCustomerEntryCheck {
    QString message;
    QString field;
};
TCustomerEntryCheck CheckCustomerEntry(const TCustomerUser& entry);
// True when the text contains an e-mail address.
bool IsEmailAddress(const QString& text);
