/*
 * Loads the customer field catalogue from UserFieldsEx through the TQvDatabase into m_items, which
 * Items and FindByName then read by position and by column name. Load first adds the 农历生日 row when
 * a successful query finds it absent. It then tries the ordered query, then a structure upgrade
 * and a retry, then a plain id order. Each row becomes a TQvFieldItem through itemOf, and the
 * result is sorted in memory with the same key, so the order is the same whichever query
 * succeeded. Pointers handed out stay valid only until the next Load clears the vector.
 */
#include "core/QvFieldsAdmin.h"

#include "core/QvDBVersion.h"
#include "core/QvDb.h"

#include <QVariant>
#include <algorithm>
#include <tuple>

namespace {

// NULL or text that does not convert gives whenNull: "12" gives 12, "abc" gives whenNull.
int intOf(const QVariant& v, int whenNull)
{
    if (v.isNull())
        return whenNull;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : whenNull;
}

// Builds the field in row r by column name; a NULL or non-numeric value takes the default written
// here, 60 for ListWidth and 0 elsewhere.
TQvFieldItem itemOf(const TDbRows& rows, int r)
{
    const auto v = [&](const char* column) { return rows.value(r, QString::fromLatin1(column)); };
    TQvFieldItem f;
    f.id = intOf(v("ID"), 0);
    f.FieldName = v("FieldName").toString();
    f.UI_Caption = v("UI_Caption").toString();
    f.FieldType = intOf(v("FieldType"), 0);
    f.FieldLength = intOf(v("FieldLength"), 0);
    f.EnableInList = intOf(v("EnableInList"), 0) == 1;
    f.preload = intOf(v("EnablePreLoad"), 0) == 1 || f.EnableInList;
    f.UI_PX = intOf(v("UI_PX"), 0);
    f.UI_PY = intOf(v("UI_PY"), 0);
    f.UI_Width = intOf(v("UI_Width"), 0);
    f.ListWidth = intOf(v("ListWidth"), 60);
    // Forcing 0 for fields outside lists makes the sort below order them by id alone.
    f.ListIndex = f.EnableInList ? intOf(v("ListIndex"), 0) : 0;
    f.ListAlign = intOf(v("ListAlign"), 0);
    f.ListAutoWidth = intOf(v("ListAutoWidth"), 0) == 1;
    return f;
}

} // namespace

void TQvFieldsAdmin::Load()
{
    m_items.clear();
    if (!m_db || m_db->UserConnection.isEmpty())
        return;
    const QString conn = m_db->UserConnection;
    const TDbRows lunar =
        m_db->Query(conn, QStringLiteral("select ID from UserFieldsEx where FieldName='农历生日'"));
    // A failed lookup, such as one with no table yet, inserts nothing; only a successful empty
    // result does.
    if (lunar.ok && lunar.isEmpty())
        m_db->Exec(conn, QStringLiteral(
                             "insert into UserFieldsEx(FieldName,UI_Caption) values('农历生日','农历生日')"));

    TDbRows rows = m_db->Query(
        conn,
        QStringLiteral(
            "select * from UserFieldsEx order by iif(EnableInList,0,1),iif(ListIndex=0,100,ListIndex),id"));
    // A query that fails (no table, a catalogue without the list columns) runs the structure
    // upgrade once and is asked again; a catalogue still without the list columns sorts by id.
    if (!rows.ok && m_db->DBVersion() && m_db->DBVersion()->Upgrade())
        rows = m_db->Query(conn, QStringLiteral("select * from UserFieldsEx order by iif(EnableInList,0,1),"
                                                "EnableInList,iif(ListIndex=0,100,ListIndex),id"));
    if (!rows.ok)
        rows = m_db->Query(conn, QStringLiteral("select * from UserFieldsEx order by id"));
    if (!rows.ok)
        return;
    for (int r = 0; r < int(rows.rows.size()); ++r) {
        TQvFieldItem f = itemOf(rows, r);
        // Rows with no field name are dropped, so Count can be below the row count.
        if (f.FieldName.isEmpty())
            continue;
        m_items.push_back(std::move(f));
    }
    // A field outside lists sorts by id whatever list position its row still holds.
    std::stable_sort(m_items.begin(), m_items.end(), [](const TQvFieldItem& a, const TQvFieldItem& b) {
        const auto key = [](const TQvFieldItem& f) {
            // Key examples: in a list at index 3 gives (0,3,id); in a list at index 0 gives
            // (0,100,id), after any index up to 99; outside lists gives (1,100,id). stable_sort
            // keeps the query's order for equal keys.
            return std::make_tuple(f.EnableInList ? 0 : 1, f.ListIndex == 0 ? 100 : f.ListIndex, f.id);
        };
        return key(a) < key(b);
    });
}

const TQvFieldItem* TQvFieldsAdmin::Items(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return &m_items[size_t(index)];
}

const TQvFieldItem* TQvFieldsAdmin::FindByName(const QString& name) const
{
    // A linear scan in sorted order, so of two names differing only in case the first one wins.
    for (const TQvFieldItem& f : m_items)
        if (f.FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}
