#pragma once
// The workbench's receiver tree as a model: root rows for numbers added one by one, caption
// rows "name(n)" for batches with one child per number. A number row carries its number
// (NumberRole); caption rows carry none. Rows are plain values in their batch's list (only a
// batch has a record of its own), so 50 000 receivers cost a shared string each, and a whole
// list can be made away from the main thread (TReceiverNodes) and swapped in at once.
#include <QAbstractItemModel>
#include <QStringList>
#include <memory>
#include <vector>

struct TReceiverBatch;

struct TReceiverRow {
    QString Number;                       // empty on caption rows
    QString Caption;                      // empty: the number is the caption
    std::unique_ptr<TReceiverBatch> Rows; // a caption row's children
    const QString& Text() const { return Caption.isEmpty() ? Number : Caption; }
};

struct TReceiverBatch {
    TReceiverBatch* Parent = nullptr;
    int Row = 0; // the place of its caption row among the parent's rows
    std::vector<TReceiverRow> Rows;

    void AddNumber(const QString& caption, const QString& number);
    TReceiverBatch* AddBatch(const QString& caption);
};

// The root rows made ahead of Replace.
using TReceiverNodes = std::unique_ptr<TReceiverBatch>;
// Root rows for numbers (caption = number).
TReceiverNodes NumberNodes(const QStringList& numbers);

class TReceiverTree : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int NumberRole = Qt::UserRole;

    explicit TReceiverTree(QObject* parent = nullptr);
    ~TReceiverTree() override;

    void AddNumber(const QString& caption, const QString& number);
    void AddNumbers(const QStringList& numbers);
    void AddBatch(const QString& caption, const QStringList& numbers);
    void Clear();
    // Shows the root rows of nodes instead; the replaced ones are handed back (freeing 50 000
    // of them is left to the caller, which may do it elsewhere).
    TReceiverNodes Replace(TReceiverNodes nodes);
    // Removes the row at index with everything below it and lowers the count of every
    // ancestor caption by the numbers removed; returns those numbers.
    QStringList Remove(const QModelIndex& index);

    QString Number(const QModelIndex& index) const;
    int RootCount() const { return int(m_root->Rows.size()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    // Number rows never have children: the view lays out 50 000 of them without asking.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TReceiverRow* Row(const QModelIndex& index) const;
    // The rows below index (the root's for an invalid one); null for a number row.
    TReceiverBatch* Children(const QModelIndex& index) const;
    TReceiverNodes m_root;
};
