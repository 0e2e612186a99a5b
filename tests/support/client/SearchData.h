#pragma once
// What the quick search looks through, for its tests and benchmark: an account database
// with the customer table 用户表, and a large directory.
#include "core/QvDb.h"
#include "mainwindow/QuickSearch.h"
#include "tests/support/client/TestDatabase.h"

#include <QStringList>
#include <initializer_list>

namespace testsupport {

class CustomerDb : public clienttest::TDbFile {
public:
    // Customers as rows of name, mobile, phone and unit.
    explicit CustomerDb(std::initializer_list<QStringList> customers = {})
    {
        Create(QStringLiteral("user.mdb"));
        db.Exec(conn, QStringLiteral("create table 用户表 (记录编号 integer primary key, 姓名 text(50), "
                                     "手机 text(25), 电话 text(25), 单位 text(100))"));
        db.BeginTransaction(conn);
        for (const QStringList& c : customers)
            add(c.value(0), c.value(1), c.value(2), c.value(3));
        db.Commit(conn);
    }

    TDbExecResult add(const QString& name, const QString& mobile, const QString& phone, const QString& unit)
    {
        return db.Exec(conn,
                       QStringLiteral("insert into 用户表 (姓名, 手机, 电话, 单位) values (?, ?, ?, ?)"),
                       {name, mobile, phone, unit});
    }
};

// 10 000 colleagues "同事N" in 50 departments, each with a mobile and an office number.
inline TColleagueSnapshot LargeColleagueList()
{
    auto list = std::make_shared<QList<TSearchColleague>>();
    for (int i = 0; i < 10000; ++i)
        list->append({10000000 + i, QStringLiteral("同事%1").arg(i),
                      QStringLiteral("15%1").arg(qint64(i) * 7919 % 1000000000, 9, 10, QChar(u'0')),
                      QStringLiteral("0755%1").arg(i, 7, 10, QChar(u'0')),
                      QStringLiteral("部门%1").arg(i % 50)});
    return list;
}

// Adds count customers "客户N" of 300 units, each with a mobile number, in one transaction.
inline void AddManyCustomers(CustomerDb& customers, int count)
{
    customers.db.BeginTransaction(customers.conn);
    for (int i = 0; i < count; ++i)
        customers.add(QStringLiteral("客户%1").arg(i),
                      QStringLiteral("1%1").arg(qint64(i) * 104729 % 10000000000LL, 10, 10, QChar(u'0')),
                      QString(), QStringLiteral("单位%1").arg(i % 300));
    customers.db.Commit(customers.conn);
}

} // namespace testsupport
