#include "services/sms/ReceiverTree.h"

#include "services/sms/Receivers.h"

void TReceiverBatch::AddNumber(const QString& caption, const QString& number)
{
    TReceiverRow row;
    row.Number = number;
    if (caption != number)
        row.Caption = caption;
    Rows.push_back(std::move(row));
}

TReceiverBatch* TReceiverBatch::AddBatch(const QString& caption)
{
    TReceiverRow row;
    row.Caption = caption;
    row.Rows = std::make_unique<TReceiverBatch>();
    row.Rows->Parent = this;
    row.Rows->Row = int(Rows.size());
    Rows.push_back(std::move(row));
    return Rows.back().Rows.get();
}

TReceiverNodes NumberNodes(const QStringList& numbers)
{
    auto root = std::make_unique<TReceiverBatch>();
    root->Rows.resize(size_t(numbers.size()));
    for (qsizetype i = 0; i < numbers.size(); ++i)
        root->Rows[size_t(i)].Number = numbers[i];
    return root;
}

TReceiverTree::TReceiverTree(QObject* parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<TReceiverBatch>())
{
}

TReceiverTree::~TReceiverTree() = default;

void TReceiverTree::AddNumber(const QString& caption, const QString& number)
{
    const int row = RootCount();
    beginInsertRows({}, row, row);
    m_root->AddNumber(caption, number);
    endInsertRows();
}

void TReceiverTree::AddNumbers(const QStringList& numbers)
{
    if (numbers.isEmpty())
        return;
    const int row = RootCount();
    beginInsertRows({}, row, row + int(numbers.size()) - 1);
    m_root->Rows.reserve(m_root->Rows.size() + size_t(numbers.size()));
    for (const QString& number : numbers)
        m_root->AddNumber(number, number);
    endInsertRows();
}

void TReceiverTree::AddBatch(const QString& caption, const QStringList& numbers)
{
    const int row = RootCount();
    beginInsertRows({}, row, row);
    TReceiverBatch* batch = m_root->AddBatch(caption);
    batch->Rows.reserve(size_t(numbers.size()));
    for (const QString& number : numbers)
        batch->AddNumber(number, number);
    endInsertRows();
}

void TReceiverTree::Clear()
{
    Replace(nullptr);
}

TReceiverNodes TReceiverTree::Replace(TReceiverNodes nodes)
{
    if (!nodes)
        nodes = std::make_unique<TReceiverBatch>();
    beginResetModel();
    std::swap(m_root, nodes);
    endResetModel();
    return nodes;
}

QStringList TReceiverTree::Remove(const QModelIndex& index)
{
    TReceiverRow* gone = Row(index);
    if (!gone)
        return {};
    QStringList numbers;
    std::vector<const TReceiverRow*> pending{gone};
    while (!pending.empty()) {
        const TReceiverRow* at = pending.back();
        pending.pop_back();
        if (!at->Number.isEmpty())
            numbers << at->Number;
        if (at->Rows)
            for (auto it = at->Rows->Rows.rbegin(); it != at->Rows->Rows.rend(); ++it)
                pending.push_back(&*it);
    }
    auto* parent = static_cast<TReceiverBatch*>(index.internalPointer());
    const int row = index.row();
    beginRemoveRows(index.parent(), row, row);
    parent->Rows.erase(parent->Rows.begin() + row);
    for (size_t i = size_t(row); i < parent->Rows.size(); ++i)
        if (parent->Rows[i].Rows)
            parent->Rows[i].Rows->Row = int(i);
    endRemoveRows();
    for (TReceiverBatch* up = parent; up != m_root.get(); up = up->Parent) {
        TReceiverRow& caption = up->Parent->Rows[size_t(up->Row)];
        caption.Caption = sms::LowerCaptionCount(caption.Caption, int(numbers.size()));
        const QModelIndex at = createIndex(up->Row, 0, up->Parent);
        emit dataChanged(at, at, {Qt::DisplayRole});
    }
    return numbers;
}

QString TReceiverTree::Number(const QModelIndex& index) const
{
    const TReceiverRow* row = Row(index);
    return row ? row->Number : QString();
}

TReceiverRow* TReceiverTree::Row(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    auto* batch = static_cast<TReceiverBatch*>(index.internalPointer());
    if (index.row() < 0 || size_t(index.row()) >= batch->Rows.size())
        return nullptr;
    return &batch->Rows[size_t(index.row())];
}

TReceiverBatch* TReceiverTree::Children(const QModelIndex& index) const
{
    if (!index.isValid())
        return m_root.get();
    const TReceiverRow* row = Row(index);
    return row ? row->Rows.get() : nullptr;
}

QModelIndex TReceiverTree::index(int row, int column, const QModelIndex& parent) const
{
    TReceiverBatch* batch = Children(parent);
    if (!batch || column != 0 || row < 0 || size_t(row) >= batch->Rows.size())
        return {};
    return createIndex(row, 0, batch);
}

QModelIndex TReceiverTree::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    auto* batch = static_cast<TReceiverBatch*>(child.internalPointer());
    if (batch == m_root.get())
        return {};
    return createIndex(batch->Row, 0, batch->Parent);
}

int TReceiverTree::rowCount(const QModelIndex& parent) const
{
    const TReceiverBatch* batch = Children(parent);
    return batch ? int(batch->Rows.size()) : 0;
}

int TReceiverTree::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TReceiverTree::hasChildren(const QModelIndex& parent) const
{
    const TReceiverBatch* batch = Children(parent);
    return batch && !batch->Rows.empty();
}

Qt::ItemFlags TReceiverTree::flags(const QModelIndex& index) const
{
    const TReceiverRow* row = Row(index);
    if (!row)
        return {};
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return row->Rows ? flags : flags | Qt::ItemNeverHasChildren;
}

QVariant TReceiverTree::data(const QModelIndex& index, int role) const
{
    const TReceiverRow* row = Row(index);
    if (!row)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return row->Text();
    if (role == NumberRole && !row->Number.isEmpty())
        return row->Number;
    return {};
}
