/*
 * TReceiverBatch holds one level of rows. Numbers gives the row count and each row's number, and
 * Captions runs parallel to it and is allocated only once needed, giving a row's display text and
 * any batch nested below it. TReceiverTree shows the root batch as a Qt model. Each index's
 * internal pointer is the batch holding its row, so parent() climbs through Parent and Row.
 * Changes go through begin/end insert, remove or reset calls so views stay in step, and a nested
 * batch's Row must match the place of its caption, which RemoveRow keeps.
 */
#include "services/sms/ReceiverTree.h"

#include "services/sms/Receivers.h"

const QString& TReceiverBatch::Text(int row) const
{
    const TReceiverCaption* caption = CaptionOf(row);
    // A caption with empty text falls back to the row's number, so a batch added with an empty
    // caption shows the empty number of its caption row.
    return caption && !caption->Text.isEmpty() ? caption->Text : Numbers[row];
}

TReceiverBatch* TReceiverBatch::Below(int row) const
{
    const TReceiverCaption* caption = CaptionOf(row);
    return caption ? caption->Rows.get() : nullptr;
}

void TReceiverBatch::AddCaption(std::unique_ptr<TReceiverCaption> caption)
{
    // Captions stays empty until the first non-null caption arrives. Then it is padded with nulls
    // for the rows already in Numbers except the newest one, which the callers append before
    // calling. Example: three plain numbers and then a captioned fourth resize Captions to 3, and
    // the push makes it 4.
    if (Captions.empty()) {
        if (!caption)
            return;
        Captions.resize(size_t(Numbers.size()) - 1);
    }
    Captions.push_back(std::move(caption));
}

void TReceiverBatch::AddNumber(const QString& caption, const QString& number)
{
    Numbers << number;
    // A caption equal to its number adds no record.
    AddCaption(caption == number ? nullptr
                                 : std::make_unique<TReceiverCaption>(TReceiverCaption{caption, nullptr}));
}

TReceiverBatch* TReceiverBatch::AddBatch(const QString& caption)
{
    auto rows = std::make_unique<TReceiverBatch>();
    rows->Parent = this;
    // Row is read before the placeholder is appended, so it is the index the new caption row will
    // have.
    rows->Row = Count();
    TReceiverBatch* batch = rows.get();
    // A caption row holds an empty number.
    Numbers << QString();
    AddCaption(std::make_unique<TReceiverCaption>(TReceiverCaption{caption, std::move(rows)}));
    return batch;
}

void TReceiverBatch::Collect(int row, QStringList& numbers) const
{
    // Caption rows add nothing of their own. Rows below are collected depth first, in row order.
    if (!Numbers[row].isEmpty())
        numbers << Numbers[row];
    if (const TReceiverBatch* below = Below(row))
        for (int i = 0; i < below->Count(); ++i)
            below->Collect(i, numbers);
}

void TReceiverBatch::RemoveRow(int row)
{
    Numbers.removeAt(row);
    if (Captions.empty())
        return;
    // Removing the record frees the batch below the row, if there is one.
    Captions.erase(Captions.begin() + row);
    // The rows after the removed one move up by one, so each nested batch among them gets its Row
    // renumbered; null entries and typed entries have no batch.
    for (size_t i = size_t(row); i < Captions.size(); ++i)
        if (Captions[i] && Captions[i]->Rows)
            Captions[i]->Rows->Row = int(i);
}

TReceiverNodes NumberNodes(const QStringList& numbers)
{
    auto root = std::make_unique<TReceiverBatch>();
    // All rows are plain numbers and Captions stays empty, so the list is shared as it is.
    root->Numbers = numbers;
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
    m_root->Numbers.append(numbers);
    // While Captions is in use, the new rows get null captions so the two lists stay the same
    // length.
    if (!m_root->Captions.empty())
        m_root->Captions.resize(size_t(m_root->Count()));
    endInsertRows();
}

void TReceiverTree::AddBatch(const QString& caption, const QStringList& numbers)
{
    const int row = RootCount();
    beginInsertRows({}, row, row);
    TReceiverBatch* batch = m_root->AddBatch(caption);
    // The numbers are assigned inside the insert of the caption row, so the child rows appear
    // together with it.
    batch->Numbers = numbers;
    endInsertRows();
}

void TReceiverTree::AddTree(const QString& caption, const std::function<void(TReceiverBatch&)>& fill)
{
    const int row = RootCount();
    beginInsertRows({}, row, row);
    fill(*m_root->AddBatch(caption));
    endInsertRows();
}

void TReceiverTree::Clear()
{
    Replace(nullptr);
}

TReceiverNodes TReceiverTree::Replace(TReceiverNodes nodes)
{
    // A null argument becomes an empty root, so m_root is never null.
    if (!nodes)
        nodes = std::make_unique<TReceiverBatch>();
    beginResetModel();
    std::swap(m_root, nodes);
    endResetModel();
    // After the swap, nodes holds the old root, which goes back to the caller.
    return nodes;
}

QStringList TReceiverTree::Remove(const QModelIndex& index)
{
    // An invalid index, or one from another model, gives an empty list and removes nothing.
    TReceiverBatch* parent = BatchOf(index);
    if (!parent)
        return {};
    const int row = index.row();
    QStringList numbers;
    // The numbers are gathered first, because RemoveRow frees any batch below the row.
    parent->Collect(row, numbers);
    beginRemoveRows(index.parent(), row, row);
    parent->RemoveRow(row);
    endRemoveRows();
    // Each step up is a nested batch whose caption lives in its parent's Captions at up->Row.
    // Example: an ancestor caption "A(5)" with 2 numbers removed becomes "A(3)".
    for (TReceiverBatch* up = parent; up != m_root.get(); up = up->Parent) {
        TReceiverCaption& caption = *up->Parent->Captions[size_t(up->Row)];
        caption.Text = sms::LowerCaptionCount(caption.Text, int(numbers.size()));
        // The caption row belongs to up->Parent, so that batch is the index's internal pointer.
        const QModelIndex at = createIndex(up->Row, 0, up->Parent);
        emit dataChanged(at, at, {Qt::DisplayRole});
    }
    return numbers;
}

QString TReceiverTree::Number(const QModelIndex& index) const
{
    const TReceiverBatch* batch = BatchOf(index);
    return batch ? batch->Numbers[index.row()] : QString();
}

TReceiverBatch* TReceiverTree::BatchOf(const QModelIndex& index) const
{
    // The internal pointer is read only from this model's indexes, and the row is checked against
    // the batch's current count.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    auto* batch = static_cast<TReceiverBatch*>(index.internalPointer());
    if (index.row() < 0 || index.row() >= batch->Count())
        return nullptr;
    return batch;
}

TReceiverBatch* TReceiverTree::Children(const QModelIndex& index) const
{
    if (!index.isValid())
        return m_root.get();
    const TReceiverBatch* batch = BatchOf(index);
    return batch ? batch->Below(index.row()) : nullptr;
}

QModelIndex TReceiverTree::index(int row, int column, const QModelIndex& parent) const
{
    TReceiverBatch* batch = Children(parent);
    if (!batch || column != 0 || row < 0 || row >= batch->Count())
        return {};
    return createIndex(row, 0, batch);
}

QModelIndex TReceiverTree::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    auto* batch = static_cast<TReceiverBatch*>(child.internalPointer());
    // Rows of the root batch have no parent row.
    if (batch == m_root.get())
        return {};
    return createIndex(batch->Row, 0, batch->Parent);
}

int TReceiverTree::rowCount(const QModelIndex& parent) const
{
    const TReceiverBatch* batch = Children(parent);
    return batch ? batch->Count() : 0;
}

int TReceiverTree::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TReceiverTree::hasChildren(const QModelIndex& parent) const
{
    const TReceiverBatch* batch = Children(parent);
    return batch && batch->Count() > 0;
}

Qt::ItemFlags TReceiverTree::flags(const QModelIndex& index) const
{
    const TReceiverBatch* batch = BatchOf(index);
    if (!batch)
        return {};
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Rows without a batch below are marked ItemNeverHasChildren.
    return batch->Below(index.row()) ? flags : flags | Qt::ItemNeverHasChildren;
}

QVariant TReceiverTree::data(const QModelIndex& index, int role) const
{
    const TReceiverBatch* batch = BatchOf(index);
    if (!batch)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return batch->Text(index.row());
    // Caption rows hold an empty number, so NumberRole gives an invalid QVariant for them.
    const QString& number = batch->Numbers[index.row()];
    if (role == NumberRole && !number.isEmpty())
        return number;
    return {};
}
