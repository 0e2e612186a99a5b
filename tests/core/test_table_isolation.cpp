// A library read in the child process: its rows come back whole, and a crash, a loop or a
// runaway allocation in it ends as an error of the read while the caller carries on.
#include "core/tables/Isolated.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER 1
#endif
#endif

namespace {

using tables::TLimits;
using tables::TTable;

TEST(TableIsolation, RowsAndErrorsComeBackFromTheChild)
{
    TTable table;
    QString error;
    // With default limits, the work lambda fills the table in the child. The caller's table must
    // receive the same columns and rows, including non-ASCII text and a null QString cell.
    ASSERT_TRUE(tables::detail::ReadIsolated(
        {},
        [](TTable& t, QString*) {
            t.columns = {QStringLiteral("姓名"), QStringLiteral("手机")};
            t.rows = {{QStringLiteral("张三"), QStringLiteral("13800000000")},
                      {QString(), QStringLiteral("x")}};
            return true;
        },
        table, &error))
        << error.toStdString();
    EXPECT_EQ(table.columns, (QStringList{QStringLiteral("姓名"), QStringLiteral("手机")}));
    EXPECT_EQ(table.rows, (std::vector<QStringList>{{QStringLiteral("张三"), QStringLiteral("13800000000")},
                                                    {QString(), "x"}}));

    // The work's false result and the text it writes to its error pointer become the read's result
    // and error.
    EXPECT_FALSE(tables::detail::ReadIsolated(
        {},
        [](TTable&, QString* e) {
            *e = QStringLiteral("no sheet S");
            return false;
        },
        table, &error));
    EXPECT_EQ(error, QStringLiteral("no sheet S"));

    QStringList names;
    // ListIsolated takes the same route for a list of names instead of a table.
    ASSERT_TRUE(tables::detail::ListIsolated(
        {},
        [](QStringList& list, QString*) {
            list = {QStringLiteral("Sheet1$"), QStringLiteral("客户$")};
            return true;
        },
        names, &error));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Sheet1$"), QStringLiteral("客户$")}));
}

TEST(TableIsolation, AFaultInTheLibraryIsAnErrorOfTheRead)
{
    TLimits limits;
    // Two seconds bound the endless loop and endless wait cases. 64 << 20 is 64 MiB, and each
    // pushed row holds a QString of 1 << 20 UTF-16 units (2 MiB), so the allocation case passes
    // the limit after about 32 rows.
    limits.readSeconds = 2;
    limits.readMemoryBytes = 64 << 20;
    struct TCase {
        const char* name;
        std::function<bool(TTable&, QString*)> work;
    };
    const std::vector<TCase> cases{
        {"crash",
         [](TTable&, QString*) {
             std::raise(SIGSEGV);
             return true;
         }},
        {"abort", [](TTable&, QString*) -> bool { std::abort(); }},
        {"endless loop",
         [](TTable&, QString*) {
             // The atomic increment is a side effect the compiler must keep, so the loop really
             // spins instead of being assumed to end.
             std::atomic<unsigned long> spins{0};
             for (;;)
                 ++spins;
             return true;
         }},
        {"endless wait",
         [](TTable&, QString*) {
             // pause() blocks until a signal arrives, so only the time limit ends this case.
             pause();
             return true;
         }},
#ifndef ADDRESS_SANITIZER // the memory limit is left out under the sanitizer
        {"runaway allocation",
         [](TTable& t, QString*) {
             for (;;)
                 t.rows.push_back({QString(1 << 20, u'x')});
             return true;
         }},
#endif
    };
    for (const TCase& c : cases) {
        TTable table;
        QString error;
        EXPECT_FALSE(tables::detail::ReadIsolated(limits, c.work, table, &error)) << c.name;
        // Every kind of fault must end with the same error prefix and an empty table, so no
        // partial rows from a dying child reach the caller.
        EXPECT_TRUE(error.startsWith(QStringLiteral("无法读取文件"))) << c.name << error.toStdString();
        EXPECT_TRUE(table.rows.empty()) << c.name;
    }
}

} // namespace
