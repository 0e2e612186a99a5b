/*
 * Keeps the phrase library in two tables of the connection given at construction: categories in
 * 短语分类表 and phrases in 常用短语表, tied only by the category name that a phrase stores as 短语类别. Prepare
 * is the call to make first, since it creates the tables when they are missing. Every other method
 * issues one or two bound statements through m_db and reads back a row count or result rows.
 * Failure shows up as a negative ExecSQL result, a false or Failed return, or an empty list.
 */
#include "services/sms/Phrases.h"

#include "core/QvDb.h"

#include <QFileInfo>

namespace sms {

bool TPhrases::Prepare()
{
    QStringList tables;
    m_db.GetTableNames(m_connection, tables, false);
    // The tables are created when either one is missing. The shared connection uses the database
    // layer's own creator; any other connection runs the two create statements below, and their
    // results are not checked.
    if (!tables.contains(QStringLiteral("短语分类表"), Qt::CaseInsensitive) ||
        !tables.contains(QStringLiteral("常用短语表"), Qt::CaseInsensitive)) {
        if (m_connection == m_db.SharedConnection)
            m_db.CreatePhraseTables();
        else
            for (const QString& statement :
                 {QStringLiteral(
                      "create table 短语分类表(分类名称 varchar(50) default '', 分类版本 integer default 0)"),
                  QStringLiteral(
                      "create table 常用短语表(记录编号 autoincrement(1,1) primary key, 短语类别 "
                      "varchar(50) default '未分类', 短语作者 varchar(50) default '中国短语', 短语内容 "
                      "varchar(255) default '', 发送次数 integer default 0, 加入时间 datetime default "
                      "now, 短语版本 integer default 0)")})
                m_db.ExecSQL(m_connection, statement);
    }
    // This runs on every Prepare, not only after creation. left(分类名称,3) compares the first three
    // characters of the name with 常用_.
    m_db.ExecSQL(m_connection, QStringLiteral("delete from 短语分类表 where left(分类名称,3) = ?"),
                 {QStringLiteral("常用_")});
    // Prepare returns true whatever the statements above returned.
    if (!Exists(QStringLiteral("生日祝福")))
        m_db.ExecSQL(m_connection, QStringLiteral("insert into 短语分类表(分类名称) values (?)"),
                     {QStringLiteral("生日祝福")});
    return true;
}

bool TPhrases::Exists(const QString& name)
{
    // count(*) gives a single row. The answer is false when the query failed, when it gave no row,
    // and when the count is zero.
    const TDbRows rows = m_db.Query(
        m_connection, QStringLiteral("select count(*) from 短语分类表 where 分类名称 = ?"), {name});
    return rows.ok && !rows.isEmpty() && rows.rows.front().value(0).toInt() > 0;
}

QStringList TPhrases::Categories()
{
    QStringList names;
    // There is no order clause, so the names come in whatever order the database returns them.
    // Each name is trimmed.
    const TDbRows rows = m_db.Query(m_connection, QStringLiteral("select 分类名称 from 短语分类表"));
    for (const QVariantList& row : rows.rows)
        names << row.value(0).toString().trimmed();
    return names;
}

QList<TPhrase> TPhrases::Phrases(const QString& category)
{
    QList<TPhrase> phrases;
    const TDbRows rows = m_db.Query(
        m_connection,
        QStringLiteral("select 记录编号, 短语内容, 短语作者, 发送次数 from 常用短语表 where 短语类别 = ?"),
        {category});
    // Each row becomes one TPhrase. An empty author is shown as 无. A null counter leaves Count
    // empty; otherwise Count holds the counter as text.
    for (const QVariantList& row : rows.rows) {
        TPhrase p;
        p.Id = row.value(0).toLongLong();
        p.Text = row.value(1).toString().trimmed();
        p.Author = row.value(2).toString();
        if (p.Author.isEmpty())
            p.Author = QStringLiteral("无");
        if (!row.value(3).isNull())
            p.Count = row.value(3).toString();
        phrases << p;
    }
    return phrases;
}

TNameCheck TPhrases::AddCategory(const QString& name)
{
    // The trimmed name is both the one checked and the one stored, so a name made only of spaces
    // is Empty. Exists compares with SQL equality.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return TNameCheck::Empty;
    if (Exists(trimmed))
        return TNameCheck::Exists;
    return m_db.ExecSQL(m_connection, QStringLiteral("insert into 短语分类表(分类名称) values (?)"),
                        {trimmed}) < 0
               ? TNameCheck::Failed
               : TNameCheck::Ok;
}

// Only the new name is trimmed and checked; from is used as given. Both updates run, and their
// results are ignored, so Ok comes back even when no row had the name from.
TNameCheck TPhrases::RenameCategory(const QString& from, const QString& to)
{
    const QString trimmed = to.trimmed();
    if (trimmed.isEmpty())
        return TNameCheck::Empty;
    if (Exists(trimmed))
        return TNameCheck::Exists;
    m_db.ExecSQL(m_connection, QStringLiteral("update 短语分类表 set 分类名称 = ? where 分类名称 = ?"),
                 {trimmed, from});
    m_db.ExecSQL(m_connection, QStringLiteral("update 常用短语表 set 短语类别 = ? where 短语类别 = ?"),
                 {trimmed, from});
    return TNameCheck::Ok;
}

// The phrase delete runs even when the category delete failed. A name that matches nothing still
// gives true, because zero rows is not negative.
bool TPhrases::DeleteCategory(const QString& name)
{
    const int a =
        m_db.ExecSQL(m_connection, QStringLiteral("delete from 短语分类表 where 分类名称 = ?"), {name});
    const int b =
        m_db.ExecSQL(m_connection, QStringLiteral("delete from 常用短语表 where 短语类别 = ?"), {name});
    return a >= 0 && b >= 0;
}

bool TPhrases::SavePhrase(qint64 id, const QString& text)
{
    // True only when at least one row changed, so an unknown id gives false.
    return m_db.ExecSQL(m_connection, QStringLiteral("update 常用短语表 set 短语内容 = ? where 记录编号 = ?"),
                        {text, id}) > 0;
}

bool TPhrases::DeletePhrase(qint64 id)
{
    return m_db.ExecSQL(m_connection, QStringLiteral("delete from 常用短语表 where 记录编号 = ?"), {id}) > 0;
}

void TPhrases::CountUse(qint64 id)
{
    // The increment happens inside the statement, so no read of the old value comes before it.
    if (id != 0)
        m_db.ExecSQL(m_connection,
                     QStringLiteral("update 常用短语表 set 发送次数 = 发送次数 + 1 where 记录编号 = ?"),
                     {id});
}

bool TPhrases::AddPhrase(const QString& category, const QString& text, const QString& author)
{
    // An empty author gets the same default that the column declares in the create statement in
    // Prepare.
    return m_db.ExecSQL(
               m_connection,
               QStringLiteral("insert into 常用短语表(短语类别, 短语内容, 短语作者) values (?, ?, ?)"),
               {category, text, author.isEmpty() ? QStringLiteral("中国短语") : author}) > 0;
}

} // namespace sms
