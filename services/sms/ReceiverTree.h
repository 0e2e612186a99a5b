#pragma once
// The workbench's receiver tree as a model: root rows for numbers added one by one, caption
// rows "name(n)" for batches with one child per number. A number row carries its number
// (NumberRole); caption rows carry none. A batch keeps its rows' numbers as one list, which a
// list of receivers shares as it is (no copy per number), and a record only for rows that show
// a caption or hold rows below; so 50 000 receivers cost the tree nothing of their own, and a
// whole list can be made away from the main thread (TReceiverNodes) and swapped in at once.
#include <QAbstractItemModel>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct TReceiverBatch;

// What a row shows instead of its number: a typed entry's text, or a batch's caption with the
// batch below it.
struct TReceiverCaption {
    QString Text;
    std::unique_ptr<TReceiverBatch> Rows; // a batch's rows; null on a typed entry
};

struct TReceiverBatch {
    TReceiverBatch* Parent = nullptr;
    int Row = 0;         // the place of its caption row among the parent's rows
    QStringList Numbers; // one per row; empty on a batch's caption row
    // Empty while every row shows its number; else one per row (null: the row shows its number).
    std::vector<std::unique_ptr<TReceiverCaption>> Captions;

    int Count() const { return int(Numbers.size()); }
    const TReceiverCaption* CaptionOf(int row) const
    {
        return Captions.empty() ? nullptr : Captions[size_t(row)].get();
    }
    const QString& Text(int row) const;
    TReceiverBatch* Below(int row) const; // the batch under a caption row, else null

    void AddNumber(const QString& caption, const QString& number);
    TReceiverBatch* AddBatch(const QString& caption);
    // Every number at row and below it, the row's own first.
    void Collect(int row, QStringList& numbers) const;
    void RemoveRow(int row);

private:
    void AddCaption(std::unique_ptr<TReceiverCaption> caption);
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
    // A caption row whose rows fill() adds (numbers, and batches nested below).
    void AddTree(const QString& caption, const std::function<void(TReceiverBatch& rows)>& fill);
    void Clear();
    // Shows the root rows of nodes instead; the replaced ones are handed back (freeing 50 000
    // of them is left to the caller, which may do it elsewhere).
    TReceiverNodes Replace(TReceiverNodes nodes);
    // Removes the row at index with everything below it and lowers the count of every
    // ancestor caption by the numbers removed; returns those numbers.
    QStringList Remove(const QModelIndex& index);

    QString Number(const QModelIndex& index) const;
    int RootCount() const { return m_root->Count(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    // Number rows never have children: the view lays out 50 000 of them without asking.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The batch holding index's row; null when index is not a row of this tree.
    TReceiverBatch* BatchOf(const QModelIndex& index) const;
    // The rows below index (the root's for an invalid one); null for a number row.
    TReceiverBatch* Children(const QModelIndex& index) const;
    TReceiverNodes m_root;
};
