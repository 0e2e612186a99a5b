/*
 * Keeps the address book of groups (目录表) and customers (用户表) in memory and writes each edit to the
 * database. Read works only from its arguments. It orders groups parent first, packs each
 * reachable customer's text columns into a byte store (sharing bytes with an earlier read where a
 * row is unchanged) and indexes them. Apply then swaps that index into m_index and emits reset.
 * Customer records are decoded from the store only when Record first asks for one, and are then
 * kept in their slot. Each edit runs its SQL first, in one transaction when it needs several
 * statements, and only after success updates m_index and emits its signal.
 */
#include "core/QvDb.h"
#include "platform/Gbk.h"
#include "services/addressbook/AddressBookService.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <cstring>

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Tries the stored form, then ISO 8601, then the first ten characters as a date at midnight. NULL,
// or text matching none of these, gives an invalid QDateTime.
QDateTime dateOf(const QVariant& v)
{
    if (v.isNull())
        return {};
    const QString text = v.toString().trimmed();
    QDateTime d = QDateTime::fromString(text, kDateFormat);
    if (!d.isValid())
        d = QDateTime::fromString(text, Qt::ISODate);
    if (!d.isValid())
        d = QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return d;
}

// Dates of a whole read. Each local time asks the system for its time zone (a file
// lookup), so the offset is looked up once per day and hour; the stored form is read
// by hand, anything else by dateOf.
class TDateReader {
public:
    // Only the exact 19-character pattern, with separators at 4, 7, 10, 13 and 16, is parsed by
    // hand. For example, hour 3 of Julian day J is cached under key J * 24 + 3.
    QDateTime operator()(QByteArrayView text)
    {
        if (text.isNull())
            return {};
        if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
            text[16] != ':')
            return dateOf(QString::fromUtf8(text));
        // A non-digit field converts to 0, which makes the date or time invalid and sends the text
        // back to dateOf.
        const auto number = [&text](int at, int length) { return text.sliced(at, length).toInt(); };
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2));
        if (!date.isValid() || !time.isValid())
            return dateOf(QString::fromUtf8(text));
        // One key per day and hour, so every row in the same hour reuses one lookup. The offset at
        // the start of that hour is applied to every minute in it.
        const qint64 key = date.toJulianDay() * 24 + time.hour();
        auto offset = m_offsets.constFind(key);
        if (offset == m_offsets.constEnd())
            offset = m_offsets.insert(key, QDateTime(date, QTime(time.hour(), 0)).offsetFromUtc());
        return QDateTime(date, time, Qt::OffsetFromUTC, *offset);
    }

private:
    // Julian day times 24 plus hour, mapped to seconds east of UTC. Grows by one entry for each
    // distinct hour seen.
    QHash<qint64, int> m_offsets;
};

// Invalid dates are written as NULL, valid ones in kDateFormat.
QVariant dateValue(const QDateTime& d)
{
    return d.isValid() ? QVariant(d.toString(kDateFormat)) : QVariant();
}

// The columns of a customer in 用户表; a read finds their places once. The record number
// and the group are read as numbers; the others are kept as text, from Name on.
struct TCustomerColumns {
    // encodeColumns and decodeCustomer walk Name through Other in this order, and the names array
    // must match the enum index for index.
    enum Column {
        RecordNo,
        Group,
        Name,
        Title,
        Mobile,
        Fax,
        Phone,
        Email,
        QQ,
        Company,
        Address,
        PostCode,
        Birthday,
        Joined,
        Expires,
        Remark,
        Remind,
        Sex,
        Lunar,
        Other,
        Count
    };
    // The cursor's column index for each Column, found by name once per read.
    int at[Count];

    explicit TCustomerColumns(const TDbCursor& c)
    {
        static const char* const names[Count] = {"记录编号", "组别",     "姓名",  "称呼",     "手机",
                                                 "传真",     "电话",     "Email", "QQ",       "单位",
                                                 "地址",     "邮编",     "生日",  "加入时间", "到期时间",
                                                 "备注",     "生日提醒", "性别",  "农历生日", "Other"};
        // Each name is a UTF-8 literal converted before lookup.
        for (int i = 0; i < Count; ++i)
            at[i] = c.columnIndex(QString::fromUtf8(names[i]));
    }
};

// A customer's columns in the store: their size (32 bits), then each text column as a
// length byte and its UTF-8 bytes. The length byte says NULL, or that a 32-bit length
// follows (for texts that do not fit in it).
constexpr uchar kNullText = 0xfe;
constexpr uchar kLongText = 0xff;

// The text columns of the cursor's row as they go into the store, in out (reused).
void encodeColumns(const TDbCursor& c, const TCustomerColumns& columns, std::vector<char>& out)
{
    using C = TCustomerColumns;
    // Only entries from Name on are filled. The views are taken once, so the size pass and the
    // copy pass see the same texts.
    QByteArrayView text[C::Count];
    quint32 bytes = 0;
    for (int i = C::Name; i < C::Count; ++i) {
        text[i] = c.text(columns.at[i]);
        const size_t size = size_t(text[i].size());
        // A text of 254 (kNullText) bytes or more takes the long form, with four length bytes
        // after its mark. For example, a 300-byte address costs 1 + 4 + 300 = 305 bytes, while
        // NULL or empty costs 1.
        bytes += quint32(1 + size + (size >= kNullText ? sizeof(quint32) : 0));
    }
    // The size prefix plus the bytes it counts; the prefix does not count itself.
    out.resize(sizeof bytes + bytes);
    char* p = out.data();
    std::memcpy(p, &bytes, sizeof bytes);
    p += sizeof bytes;
    for (int i = C::Name; i < C::Count; ++i) {
        const size_t size = size_t(text[i].size());
        // A NULL column writes only its mark; the size pass counted it as 1 + 0 bytes, so the
        // totals agree.
        if (text[i].isNull()) {
            *p++ = char(kNullText);
            continue;
        }
        // Lengths 0 to 253 fit in the byte, because 254 and 255 are the two marks.
        if (size < kNullText) {
            *p++ = char(size);
        } else {
            *p++ = char(kLongText);
            const quint32 length = quint32(size);
            std::memcpy(p, &length, sizeof length);
            p += sizeof length;
        }
        // Skipped for empty texts, whose data pointer need not point anywhere.
        if (size)
            std::memcpy(p, text[i].data(), size);
        p += size;
    }
}

// The columns in the store at the place, as encodeColumns wrote them; empty when the place
// holds none.
QByteArrayView storedColumns(const TColumnStore& store, qsizetype place)
{
    // Fewer than four bytes at the place means no record. Otherwise the view is cut to the prefix
    // plus its size, or to what the store has if that is less; a size of 10 gives a 14-byte view.
    const QByteArrayView from = store.From(place);
    quint32 bytes = 0;
    if (from.size() < qsizetype(sizeof bytes))
        return {};
    std::memcpy(&bytes, from.data(), sizeof bytes);
    return from.first(std::min(from.size(), qsizetype(sizeof bytes) + qsizetype(bytes)));
}

int numberOf(QByteArrayView text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : int(text.trimmed().toDouble());
}

// The record of a customer from the columns encodeColumns left at the place given.
std::shared_ptr<TCustomerUser> decodeCustomer(int recordNo, int group, const TColumnStore& store,
                                              qsizetype place)
{
    using C = TCustomerColumns;
    QByteArrayView field[C::Count];
    const QByteArrayView stored = storedColumns(store, place);
    // Skips the four-byte size. A store too short for it leaves p at end, so every field stays
    // NULL.
    const char* p = stored.data() + std::min<qsizetype>(stored.size(), sizeof(quint32));
    const char* const end = stored.data() + stored.size();
    // Stops at the end of the bytes, so columns past a cut record stay NULL.
    for (int i = C::Name; i < C::Count && p < end; ++i) {
        const uchar mark = uchar(*p++);
        if (mark == kNullText)
            continue;
        qsizetype length = mark;
        if (mark == kLongText) {
            quint32 l = 0;
            // A long mark without its four length bytes ends the walk.
            if (end - p < qsizetype(sizeof l))
                break;
            std::memcpy(&l, p, sizeof l);
            p += sizeof l;
            length = qsizetype(l);
        }
        // A length past the end is clipped to the bytes that remain.
        length = std::min<qsizetype>(length, end - p);
        field[i] = QByteArrayView(p, length);
        p += length;
    }
    const auto text = [&](C::Column column) {
        return field[column].isNull() ? QString() : QString::fromUtf8(field[column]);
    };
    // The time-zone offsets are looked up once per day and hour.
    thread_local TDateReader dates;
    auto u = std::make_shared<TCustomerUser>();
    u->RecordNo = recordNo;
    u->GroupNo = group;
    u->Name = TAddressBook::CaptionOf(text(C::Name));
    u->Title = text(C::Title);
    u->Mobile = text(C::Mobile);
    u->Fax = text(C::Fax);
    u->Phone = text(C::Phone);
    u->Email = text(C::Email);
    u->QQ = text(C::QQ);
    u->Company = text(C::Company);
    u->Address = text(C::Address);
    u->PostCode = text(C::PostCode);
    u->Birthday = dates(field[C::Birthday]);
    u->JoinTime = dates(field[C::Joined]);
    u->ExpireTime = dates(field[C::Expires]);
    u->Remark = text(C::Remark);
    // Any nonzero number in 生日提醒 turns the reminder on.
    u->BirthdayRemind = numberOf(field[C::Remind]) != 0;
    u->Sex = numberOf(field[C::Sex]);
    u->LunarBirthday = text(C::Lunar);
    u->Other = text(C::Other);
    return u;
}

// The customer's columns as stored, each cut to its width.
QVariantList valuesOf(const TCustomerUser& u)
{
    // Values follow kColumns, not the Column enum, so 组别 comes after 到期时间. AddCustomer and
    // ImportMobiles read indexes 0, 2, 11 and 12 back, so this order must stay with kColumns.
    // Widths are the byte counts passed to CutToColumn.
    const auto cut = TAddressBook::CutToColumn;
    // The EmptyCaption placeholder is stored as an empty name, so it never reaches the table.
    const QString name = u.Name == TAddressBook::EmptyCaption ? QString() : u.Name;
    return {cut(name, 20),
            cut(u.Title, 20),
            cut(u.Mobile, 25),
            cut(u.Fax, 25),
            cut(u.Phone, 25),
            cut(u.Email, 50),
            cut(u.QQ, 15),
            cut(u.Company, 255),
            cut(u.Address, 255),
            cut(u.PostCode, 8),
            dateValue(u.Birthday),
            dateValue(u.JoinTime.isValid() ? u.JoinTime : QDateTime::currentDateTime()),
            dateValue(u.ExpireTime.isValid() ? u.ExpireTime : QDateTime::currentDateTime().addMonths(60)),
            u.GroupNo,
            u.Remark,
            u.BirthdayRemind ? 1 : 0,
            u.Sex,
            cut(u.LunarBirthday, 8),
            cut(u.Other, 100)};
}

// Nineteen names, one for each entry of valuesOf and for each ? in the insert statements.
// UpdateCustomer splits this list to build its set clause.
const QString kColumns =
    QStringLiteral("姓名,称呼,手机,传真,电话,Email,QQ,单位,地址,邮编,生日,加入时间,到期时间,组别,"
                   "备注,生日提醒,性别,农历生日,Other");

} // namespace

TAddressBook::TAddressBook(TQvDatabase& db, QString connection, QObject* parent)
    : QObject(parent), m_db(db), m_connection(std::move(connection))
{
}

TAddressBook::~TAddressBook()
{
    // What was kept of the book's memory for another read goes with it.
    m_index = TAddressIndex();
    TColumnStore::FreeSpare();
}

namespace {
// QPointer becomes null when the book is destroyed, so Current then returns null.
QPointer<TAddressBook> g_current;
} // namespace

TAddressBook* TAddressBook::Current()
{
    return g_current.data();
}

void TAddressBook::SetCurrent(TAddressBook* book)
{
    g_current = book;
}

QString TAddressBook::CutToColumn(const QString& text, int bytes)
{
    // The width is a byte count handed to gbk::truncate, not a character count.
    return gbk::truncate(text, bytes);
}

namespace {
const QString kGroupRead = QStringLiteral("select 目录编号,目录名称,上级目录 from 目录表 order by 目录编号");
const QString kCustomerRead = QStringLiteral("select * from 用户表 order by 记录编号");
} // namespace

void TAddressBook::Connect(TQvDatabase& db, const QString& connection)
{
    // A cursor prepares its statement (kept by the connection) and steps to its first row.
    db.OpenCursor(connection, kGroupRead);
    db.OpenCursor(connection, kCustomerRead);
}

TAddressBookData TAddressBook::Read(TQvDatabase& db, const QString& connection,
                                    std::shared_ptr<const TCustomerRows> earlier)
{
    TAddressBookData data;
    std::vector<TAddressGroup> all;
    {
        // Rows give id, parent and name from columns 0, 2 and 1. A failed step leaves the error in
        // data with ok still false.
        TDbCursor c = db.OpenCursor(connection, kGroupRead);
        while (c.next())
            all.push_back({c.value(0).toInt(), c.value(2).toInt(), c.value(1).toString()});
        if (!c.ok()) {
            data.error = c.error();
            return data;
        }
    }
    // Parents first: a level at a time from the top, each level by number. Groups whose
    // parent is missing (or that form a loop) are not reachable and stay out.
    QHash<int, QList<int>> byParent;
    QHash<int, const TAddressGroup*> byId;
    for (const TAddressGroup& g : all) {
        byParent[g.Parent].append(g.Id);
        // These pointers into all stay valid because all is not resized after this loop.
        byId.insert(g.Id, &g);
    }
    // Starts with the children of 0, the root. For example, groups 1 (parent 0), 2 (parent 1) and
    // 3 (parent 9, missing) give 1 then 2, and 3 is left out together with its customers.
    QList<int> level = byParent.value(0);
    QSet<int> seen;
    while (!level.isEmpty()) {
        QList<int> next;
        for (int id : level) {
            // seen skips any id met again, and later restricts the customer read to reachable
            // groups.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            data.groups.push_back(*byId.value(id));
            next += byParent.value(id);
        }
        level = next;
    }
    // One statement over the rows; each customer's text stays as read until it is shown. A
    // row as the earlier read had it keeps the earlier columns (a reload of an unchanged
    // book writes no new memory); both reads come by record number.
    data.rows = std::make_shared<TCustomerRows>();
    TCustomerRows& rows = *data.rows;
    const TCustomerRows* before = earlier.get();
    size_t beforeChunk = 0;
    // beforeRow walks the earlier rows chunk by chunk in step with this read. It is null when
    // there is no earlier read or that read has no rows.
    const TCustomerRows::TRow* beforeRow = before && before->rows.ChunkCount() ? before->Begin(0) : nullptr;
    std::vector<char> encoded;
    TDbCursor c = db.OpenCursor(connection, kCustomerRead);
    const TCustomerColumns columns(c);
    while (c.next()) {
        const int group = int(c.integer(columns.at[TCustomerColumns::Group]));
        // Customers of groups that are not reachable are left out.
        if (!seen.contains(group))
            continue;
        const int recordNo = int(c.integer(columns.at[TCustomerColumns::RecordNo]));
        encodeColumns(c, columns, encoded);
        qsizetype at = -1;
        // Moves past earlier rows with smaller numbers. Both reads are ordered by record number,
        // so the whole walk is a single pass.
        while (beforeRow && beforeRow->RecordNo < recordNo) {
            if (++beforeRow == before->End(beforeChunk))
                beforeRow = ++beforeChunk < before->rows.ChunkCount() ? before->Begin(beforeChunk) : nullptr;
        }
        if (beforeRow && beforeRow->RecordNo == recordNo) {
            const QByteArrayView was = storedColumns(before->columns, beforeRow->At);
            // Bytes identical to the earlier row, size prefix included, are taken from the earlier
            // store through Share. Any difference appends a fresh copy.
            if (was == QByteArrayView(encoded.data(), qsizetype(encoded.size())))
                at = rows.columns.Share(before->columns, beforeRow->At);
        }
        if (at < 0)
            std::memcpy(rows.columns.Append(encoded.size(), &at), encoded.data(), encoded.size());
        rows.Add(recordNo, group, at);
    }
    // A failed step returns with ok false and the rows read so far left unindexed.
    if (!c.ok()) {
        data.error = c.error();
        return data;
    }
    data.ok = true;
    data.Index();
    return data;
}

// A failed read is replaced by empty data, so the book is emptied rather than left half loaded,
// and m_loaded becomes false. The old index is swapped out and returned, so the caller decides
// where it is freed.
TAddressIndex TAddressBook::Apply(TAddressBookData data)
{
    if (!data.ok)
        data = TAddressBookData();
    if (!data.indexed)
        data.Index();
    std::swap(m_index, data.index);
    m_loaded = data.ok;
    emit reset();
    return std::move(data.index);
}

bool TAddressBook::Load()
{
    // Passes the current rows as the earlier read, so unchanged customers reuse their bytes.
    TAddressBookData data = Read(m_db, m_connection, Rows());
    const bool ok = data.ok;
    Apply(std::move(data));
    return ok;
}

void TAddressBook::Clear()
{
    Apply({});
}

// Regenerates both lists from groups and slots and sorts each one. Used when the arrival order
// that Index relies on does not hold.
void TAddressIndex::Rebuild()
{
    subgroups.clear();
    members.clear();
    for (const TAddressGroup& g : std::as_const(groups))
        subgroups[g.Parent].append(g.Id);
    customers.ForEach([this](int recordNo, int group) { members[group].append(recordNo); });
    for (QList<int>& l : subgroups)
        std::sort(l.begin(), l.end());
    for (QList<int>& l : members)
        std::sort(l.begin(), l.end());
}

void TAddressBookData::Index()
{
    // Moves groups and records out of this data into a fresh index, leaving data.groups and
    // data.customers empty and indexed set.
    index = TAddressIndex();
    index.groups.reserve(qsizetype(groups.size()));
    for (TAddressGroup& g : groups)
        index.groups.insert(g.Id, std::move(g));
    index.customers = TCustomerTable(std::move(rows));
    // Records handed in already decoded go into slots with no place (-1), so Record returns them
    // unchanged.
    for (auto& u : customers) {
        const int recordNo = u->RecordNo;
        const int groupNo = u->GroupNo;
        index.customers.Insert(recordNo, {groupNo, -1, std::move(u)});
    }
    if (customers.empty()) {
        // Rows of a read come by record number and groups level by level by number: the
        // levels come out in order, a lookup per change of group.
        for (const auto& [id, g] : index.groups.asKeyValueRange())
            index.subgroups[g.Parent].append(id);
        for (QList<int>& l : index.subgroups)
            std::sort(l.begin(), l.end());
        int group = 0;
        QList<int>* members = nullptr;
        index.customers.ForEach([&](int recordNo, int groupNo) {
            // Looks the list up again only when the group changes. Any order works; groups 4, 7, 4
            // cost three lookups where 4, 4, 7 cost two.
            if (!members || groupNo != group) {
                group = groupNo;
                members = &index.members[group];
            }
            members->append(recordNo);
        });
    } else {
        // Preset records come in no known order, so they take the full rebuild.
        index.Rebuild();
    }
    groups.clear();
    customers.clear();
    indexed = true;
}

std::shared_ptr<TCustomerUser> TAddressIndex::Record(int recordNo) const
{
    // Decodes lazily: a slot with no record but a place is decoded once, and the record is kept in
    // the slot even through this const call. Slots at -1 hold the record set when they were
    // inserted.
    const TCustomerSlot* slot = customers.Find(recordNo);
    if (!slot)
        return nullptr;
    if (!slot->Record && slot->At >= 0 && customers.Rows())
        slot->Record = decodeCustomer(recordNo, slot->Group, customers.Rows()->columns, slot->At);
    return slot->Record;
}

const TAddressGroup* TAddressBook::Group(int id) const
{
    auto it = m_index.groups.constFind(id);
    return it == m_index.groups.cend() ? nullptr : &*it;
}

// At the top level, the first group named Blacklist is moved to the end of the list.
QList<int> TAddressBook::Subgroups(int parent) const
{
    QList<int> list = m_index.subgroups.value(parent);
    if (parent == 0) {
        auto it = std::find_if(list.begin(), list.end(),
                               [&](int id) { return m_index.groups[id].Name == Blacklist; });
        if (it != list.end()) {
            const int id = *it;
            list.erase(it);
            list.append(id);
        }
    }
    return list;
}

QList<int> TAddressBook::CustomersOf(int group) const
{
    return m_index.members.value(group);
}

std::shared_ptr<TCustomerUser> TAddressBook::Customer(int recordNo) const
{
    return m_index.Record(recordNo);
}

int TAddressBook::GroupOf(int recordNo) const
{
    return m_index.customers.GroupOf(recordNo);
}

// Walks up the parents until reaching 0, the root. A group counts as within itself. The guard
// allows one step more than there are groups, so a loop in the parents ends with false, and a
// target of 0 is never within anything.
bool TAddressBook::IsWithin(int group, int ancestor) const
{
    for (int guard = 0; group != 0 && guard <= m_index.groups.size(); ++guard) {
        if (group == ancestor)
            return true;
        const TAddressGroup* g = Group(group);
        if (!g)
            return false;
        group = g->Parent;
    }
    return false;
}

// Breadth first: the list grows while it is being read. For example, if 1 has children 2 and 3 and
// 2 has child 4, group 1 gives [1, 2, 3, 4].
QList<int> TAddressBook::Subtree(int group) const
{
    QList<int> list{group};
    for (qsizetype i = 0; i < list.size(); ++i)
        list += m_index.subgroups.value(list[i]);
    return list;
}

QList<int> TAddressBook::CustomersUnder(int group) const
{
    QList<int> list;
    for (int g : Subtree(group))
        list += m_index.members.value(g);
    return list;
}

// Compares trimmed stored numbers with mobile as given. Returns the lowest other record number, or
// 0 when there is none or the query fails.
int TAddressBook::FindMobile(const QString& mobile, int exceptRecordNo) const
{
    const TDbRows rows = m_db.Query(
        m_connection,
        QStringLiteral("select 记录编号 from 用户表 where trim(手机)=? and 记录编号<>? order by 记录编号"),
        {mobile, exceptRecordNo});
    return rows.ok && !rows.isEmpty() ? rows.rows.front().value(0).toInt() : 0;
}

// Failures become a Fail carrying the database error. lastId, when given, receives the insert id.
TAddressResult TAddressBook::Run(const QString& sql, const QVariantList& params, qint64* lastId)
{
    const TDbExecResult r = m_db.Exec(m_connection, sql, params);
    if (!r.ok)
        return TAddressResult::Fail(QStringLiteral("数据库操作失败: ") + r.error);
    if (lastId)
        *lastId = r.lastInsertId;
    return TAddressResult::Done();
}

// A failed query counts as taken, so an add or rename is refused when the check cannot be made.
bool TAddressBook::NameTaken(int parent, const QString& name, int except) const
{
    const TDbRows rows = m_db.Query(
        m_connection,
        QStringLiteral("select 目录编号 from 目录表 where 上级目录=? and 目录名称=? and 目录编号<>?"),
        {parent, name, except});
    return !rows.ok || !rows.isEmpty();
}

TAddressResult TAddressBook::AddGroup(int parent, const QString& typed)
{
    // The name is cut before the empty and duplicate checks, so the checks compare what will
    // actually be stored.
    const QString name = CutToColumn(typed, GroupNameBytes);
    if (name.isEmpty())
        return TAddressResult::Fail(QStringLiteral("空组名不允许添加"));
    if (parent != 0 && !Group(parent))
        return TAddressResult::Fail(QStringLiteral("上级组不存在"));
    if (NameTaken(parent, name, 0))
        return TAddressResult::Fail(QStringLiteral("组名") + name + QStringLiteral("已经存在"));
    TDbTransaction tx(m_db, m_connection);
    qint64 id = 0;
    TAddressResult r =
        Run(QStringLiteral("insert into 目录表(目录名称,上级目录,目录全名,用户数量) values(?,?,?,0)"),
            {name, parent, name}, &id);
    if (!r.ok)
        return r;
    // Needs the id from the insert, so it runs second. The index changes only after both
    // statements commit.
    r = Run(QStringLiteral("update 目录表 set 显示次序=? where 目录编号=?"), {id, id});
    if (!r.ok || !tx.commit())
        return r.ok ? TAddressResult::Fail(QStringLiteral("数据库操作失败")) : r;
    m_index.groups.insert(int(id), {int(id), parent, name});
    m_index.subgroups[parent].append(int(id));
    emit groupAdded(int(id));
    return TAddressResult::Done(int(id));
}

TAddressResult TAddressBook::RenameGroup(int id, const QString& typed)
{
    const TAddressGroup* g = Group(id);
    if (!g)
        return TAddressResult::Fail(QStringLiteral("该组已被删除"));
    const QString name = CutToColumn(typed, GroupNameBytes);
    // A new name equal to the current caption is also refused, with the empty-name message.
    if (name.isEmpty() || name == CaptionOf(g->Name))
        return TAddressResult::Fail(QStringLiteral("空组名不允许修改"));
    if (NameTaken(g->Parent, name, id))
        return TAddressResult::Fail(QStringLiteral("组名") + name + QStringLiteral("已经存在"));
    TAddressResult r = Run(QStringLiteral("update 目录表 set 目录名称=? where 目录编号=?"), {name, id});
    if (!r.ok)
        return r;
    m_index.groups[id].Name = name;
    emit groupRenamed(id);
    return TAddressResult::Done(id);
}

TAddressResult TAddressBook::DeleteGroup(int id)
{
    if (!Group(id))
        return TAddressResult::Fail(QStringLiteral("该组已被删除"));
    // Taken before deleting: the group and every descendant, parents first.
    const QList<int> groups = Subtree(id);
    TDbTransaction tx(m_db, m_connection);
    // For each group, its customers are deleted before the group itself. Any failure returns
    // before commit.
    for (int g : groups) {
        TAddressResult r = Run(QStringLiteral("delete from 用户表 where 组别=?"), {g});
        if (r.ok)
            r = Run(QStringLiteral("delete from 目录表 where 目录编号=?"), {g});
        if (!r.ok)
            return r;
    }
    if (!tx.commit())
        return TAddressResult::Fail(QStringLiteral("数据库操作失败"));
    // The parent is read before the loop removes the group.
    const int parent = m_index.groups[id].Parent;
    for (int g : groups) {
        for (int c : m_index.members.value(g))
            m_index.customers.Remove(c);
        m_index.members.remove(g);
        m_index.subgroups.remove(g);
        m_index.groups.remove(g);
    }
    // Only the top group was listed under a surviving parent.
    m_index.subgroups[parent].removeOne(id);
    emit groupRemoved(id);
    return TAddressResult::Done(id);
}

TAddressResult TAddressBook::MoveGroup(int id, int target)
{
    const TAddressGroup* g = Group(id);
    // IsWithin below also catches a target equal to id.
    if (!g || (target != 0 && !Group(target)))
        return TAddressResult::Fail(QStringLiteral("该组已被删除"));
    if (IsWithin(target, id))
        return TAddressResult::Fail(QString()); // onto itself or under its own subgroup: nothing to do
    if (g->Parent == target)
        return TAddressResult::Done(id);
    TAddressResult r = Run(QStringLiteral("update 目录表 set 上级目录=? where 目录编号=?"), {target, id});
    if (!r.ok)
        return r;
    m_index.subgroups[g->Parent].removeOne(id);
    m_index.groups[id].Parent = target;
    QList<int>& siblings = m_index.subgroups[target];
    // Inserted at its sorted place, keeping sibling lists ordered the way Index and Rebuild leave
    // them.
    siblings.insert(std::lower_bound(siblings.begin(), siblings.end(), id), id);
    emit groupMoved(id);
    return TAddressResult::Done(id);
}

// Moves the subgroups and customers of source to target, then deletes source. A target inside
// source is refused with an empty message.
TAddressResult TAddressBook::MergeGroup(int source, int target)
{
    if (!Group(source) || !Group(target))
        return TAddressResult::Fail(QStringLiteral("该组已被删除"));
    if (IsWithin(target, source))
        return TAddressResult::Fail(QString());
    TDbTransaction tx(m_db, m_connection);
    TAddressResult r = Run(QStringLiteral("update 目录表 set 上级目录=? where 上级目录=?"), {target, source});
    if (r.ok)
        r = Run(QStringLiteral("update 用户表 set 组别=? where 组别=?"), {target, source});
    if (r.ok)
        r = Run(QStringLiteral("delete from 目录表 where 目录编号=?"), {source});
    if (!r.ok)
        return r;
    if (!tx.commit())
        return TAddressResult::Fail(QStringLiteral("数据库操作失败"));
    // The index mirrors the three statements: children get the new parent, and member slots and
    // loaded records get the target group.
    for (int g : m_index.subgroups.value(source))
        m_index.groups[g].Parent = target;
    for (int c : m_index.members.value(source)) {
        TCustomerSlot* slot = m_index.customers.Edit(c);
        if (!slot)
            continue;
        slot->Group = target;
        if (slot->Record)
            slot->Record->GroupNo = target;
    }
    // Reads the parent of source before source is removed.
    m_index.subgroups[m_index.groups[source].Parent].removeOne(source);
    m_index.groups.remove(source);
    // Rebuild regenerates the subgroup and member lists from the updated groups and slots, which
    // puts the merged lists back in order.
    m_index.Rebuild();
    emit groupsMerged(source, target);
    return TAddressResult::Done(target);
}

TAddressResult TAddressBook::AddCustomer(const TCustomerUser& customer)
{
    if (!Group(customer.GroupNo))
        return TAddressResult::Fail(QStringLiteral("请选择要添加名单的组"));
    qint64 id = 0;
    TAddressResult r = Run(QStringLiteral("insert into 用户表(") + kColumns +
                               QStringLiteral(") values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                           valuesOf(customer), &id);
    if (!r.ok)
        return r;
    auto u = std::make_shared<TCustomerUser>(customer);
    u->RecordNo = int(id);
    // valuesOf runs again, so the cached record holds the stored, cut and defaulted forms: the
    // name from index 0, the join and expiry times from 11 and 12.
    const QVariantList stored = valuesOf(customer);
    u->Name = CaptionOf(stored[0].toString());
    u->JoinTime = dateOf(stored[11]);
    u->ExpireTime = dateOf(stored[12]);
    m_index.customers.Insert(u->RecordNo, {u->GroupNo, -1, u});
    m_index.members[u->GroupNo].append(u->RecordNo);
    emit customerAdded(u->RecordNo);
    return TAddressResult::Done(u->RecordNo);
}

TAddressResult TAddressBook::ImportMobiles(int group, const QStringList& numbers)
{
    if (!Group(group))
        return TAddressResult::Fail(QStringLiteral("该组已被删除"));
    // Each number once; a number already in the book is inserted again, under this group.
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& n : numbers)
        if (!n.isEmpty() && !seen.contains(n)) {
            seen.insert(n);
            distinct << n;
        }
    std::vector<std::shared_ptr<TCustomerUser>> added;
    // All inserts share one transaction. A failed insert returns before commit and before the
    // index changes.
    TDbTransaction tx(m_db, m_connection);
    for (const QString& n : distinct) {
        TCustomerUser u;
        u.GroupNo = group;
        u.Mobile = n;
        u.Remark = QStringLiteral("无");
        const QVariantList values = valuesOf(u);
        qint64 id = 0;
        const TAddressResult r = Run(QStringLiteral("insert into 用户表(") + kColumns +
                                         QStringLiteral(") values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                                     values, &id);
        if (!r.ok)
            return r;
        auto stored = std::make_shared<TCustomerUser>(u);
        stored->RecordNo = int(id);
        stored->Name = CaptionOf(QString());
        // Keeps the mobile number as cut by valuesOf.
        stored->Mobile = values[2].toString();
        stored->JoinTime = dateOf(values[11]);
        stored->ExpireTime = dateOf(values[12]);
        added.push_back(std::move(stored));
    }
    if (!tx.commit())
        return TAddressResult::Fail(QStringLiteral("数据库操作失败"));
    for (auto& u : added) {
        const int id = u->RecordNo;
        m_index.members[group].append(id);
        m_index.customers.Insert(id, {group, -1, std::move(u)});
    }
    // One reset instead of a signal per customer, and none when nothing was added. The result
    // carries the count added.
    if (!added.empty())
        emit reset();
    return TAddressResult::Done(int(added.size()));
}

TAddressResult TAddressBook::ClearAll()
{
    // Both tables are emptied in one transaction, and only then is the index replaced by an empty
    // one.
    TDbTransaction tx(m_db, m_connection);
    TAddressResult r = Run(QStringLiteral("delete from 用户表"), {});
    if (r.ok)
        r = Run(QStringLiteral("delete from 目录表"), {});
    if (!r.ok)
        return r;
    if (!tx.commit())
        return TAddressResult::Fail(QStringLiteral("数据库操作失败"));
    m_index = TAddressIndex{};
    emit reset();
    return TAddressResult::Done();
}

TAddressResult TAddressBook::UpdateCustomer(const TCustomerUser& customer)
{
    if (!Group(customer.GroupNo))
        return TAddressResult::Fail(QStringLiteral("该组已被删除"));
    // The set clause follows kColumns in valuesOf order, with the record number appended for the
    // where clause.
    QStringList sets;
    for (const QString& c : kColumns.split(u','))
        sets << c + QStringLiteral("=?");
    QVariantList values = valuesOf(customer);
    values << customer.RecordNo;
    const TDbExecResult r = m_db.Exec(
        m_connection,
        QStringLiteral("update 用户表 set ") + sets.join(u',') + QStringLiteral(" where 记录编号=?"), values);
    if (!r.ok)
        return TAddressResult::Fail(QStringLiteral("数据库操作失败: ") + r.error);
    // No affected row means the record is no longer in the table.
    if (r.rows == 0)
        return TAddressResult::Fail(QStringLiteral("该名单已被删除，无法保存"));
    TCustomerSlot* it = m_index.customers.Edit(customer.RecordNo);
    auto u = std::make_shared<TCustomerUser>(customer);
    u->Name = CaptionOf(values[0].toString());
    // A row found in the table but missing from the index is added as new.
    if (!it) {
        m_index.customers.Insert(u->RecordNo, {u->GroupNo, -1, u});
        m_index.members[u->GroupNo].append(u->RecordNo);
        emit customerAdded(u->RecordNo);
        return TAddressResult::Done(u->RecordNo);
    }
    const int from = it->Group;
    if (it->Record)
        *it->Record = *u; // nodes hold the record: keep its address
    else
        it->Record = u;
    // A place of -1 stops Record from decoding the old stored bytes again.
    it->At = -1;
    it->Group = customer.GroupNo;
    // A group change moves the number between member lists, at its sorted place. customerMoved is
    // emitted before customerChanged.
    if (from != customer.GroupNo) {
        m_index.members[from].removeOne(customer.RecordNo);
        QList<int>& l = m_index.members[customer.GroupNo];
        l.insert(std::lower_bound(l.begin(), l.end(), customer.RecordNo), customer.RecordNo);
        emit customerMoved(customer.RecordNo, from);
    }
    emit customerChanged(customer.RecordNo);
    return TAddressResult::Done(customer.RecordNo);
}

TAddressResult TAddressBook::DeleteCustomer(int recordNo)
{
    TAddressResult r = Run(QStringLiteral("delete from 用户表 where 记录编号=?"), {recordNo});
    if (!r.ok)
        return r;
    // The row is deleted even when the index does not know it. GroupOf is read before Remove drops
    // the slot, and an unknown record sends no signal.
    const int group = GroupOf(recordNo);
    if (!m_index.customers.Remove(recordNo))
        return TAddressResult::Done(recordNo);
    m_index.members[group].removeOne(recordNo);
    emit customerRemoved(recordNo, group);
    return TAddressResult::Done(recordNo);
}

TAddressResult TAddressBook::MoveCustomer(int recordNo, int target)
{
    TCustomerSlot* it = m_index.customers.Edit(recordNo);
    if (!it)
        return TAddressResult::Fail(QStringLiteral("该名单已被删除"));
    if (!Group(target))
        return TAddressResult::Fail(QStringLiteral("该组已被删除"));
    // Moving a customer to its current group runs no SQL and succeeds.
    if (it->Group == target)
        return TAddressResult::Done(recordNo);
    TAddressResult r = Run(QStringLiteral("update 用户表 set 组别=? where 记录编号=?"), {target, recordNo});
    if (!r.ok)
        return r;
    const int from = it->Group;
    m_index.members[from].removeOne(recordNo);
    it->Group = target;
    if (it->Record)
        it->Record->GroupNo = target;
    QList<int>& l = m_index.members[target];
    l.insert(std::lower_bound(l.begin(), l.end(), recordNo), recordNo);
    emit customerMoved(recordNo, from);
    return TAddressResult::Done(recordNo);
}
