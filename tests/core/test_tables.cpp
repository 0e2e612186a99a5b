// The table readers against files made by other writers (tools/make-table-fixtures.py, a
// hand-written HTML page, a public Access test file), and their bounds against hostile files.
#include "core/QvDb.h"
#include "core/tables/TableReaders.h"
#include "core/tables/Tables.h"
#include "tests/support/client/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The test's source folder (given by the build) leads to the repository.
const QString kRepo = QDir(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../..")).absolutePath();
const QString kData = kRepo + QStringLiteral("/tests/core/data/tables/");
// Brackets, a semicolon, an SQL comment and non-ASCII text in one string; it is expected back as
// cell text and refused as a table name.
const QString kHostile = QStringLiteral("a]; drop table 用户表; --");

class Tables : public ::testing::Test {
protected:
    // Runs once for the whole suite. The Python script writes the fixtures into a fresh temporary
    // folder, the built Paradox tool writes people.db there, and the HTML page and Access file are
    // copied from the repository's data folder.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<QTemporaryDir>();
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {kRepo + QStringLiteral("/tools/make-table-fixtures.py"), folder->path()});
        // waitForFinished returns false if the script does not start or does not end within 60
        // seconds.
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QProcess px;
        px.start(QStringLiteral(TAVIMO_BIN_DIR "/tavimo-paradox-fixture"),
                 {folder->filePath(QStringLiteral("people.db"))});
        ASSERT_TRUE(px.waitForFinished(60000));
        ASSERT_EQ(px.exitCode(), 0);
        for (const char* f : {"people.html", "DateTestDatabase.mdb"})
            QFile::copy(kData + QLatin1String(f), folder->filePath(QLatin1String(f)));
    }
    // Resetting the pointer deletes the temporary folder and every fixture in it.
    static void TearDownTestSuite() { folder.reset(); }
    // Resolves a fixture name inside the suite's folder; a name may include a subfolder such as
    // hostile/.
    static QString File(const char* name) { return folder->filePath(QLatin1String(name)); }
    static std::unique_ptr<QTemporaryDir> folder;
};
std::unique_ptr<QTemporaryDir> Tables::folder;

TEST_F(Tables, EachKindListsItsTables)
{
    struct Case {
        const char* file;
        QStringList names;
    };
    // Sheet names end in $. Reading people.csv lists people#txt too, so a text source names every
    // text file in its folder as base#extension.
    const Case cases[] = {
        {"people.xls", {QStringLiteral("Sheet1$"), QStringLiteral("第二页$")}},
        {"people.xlsx", {QStringLiteral("Sheet1$"), QStringLiteral("第二页$")}},
        {"people.csv", {QStringLiteral("people#csv"), QStringLiteral("people#txt")}},
        {"people.dbf", {QStringLiteral("people")}},
        {"people.html", {QStringLiteral("客户名单"), QStringLiteral("Table2"), QStringLiteral("Table3")}},
        {"DateTestDatabase.mdb", {QStringLiteral("DateTest")}},
        {"people.db", {QStringLiteral("people")}},
    };
    for (const Case& c : cases) {
        QStringList names;
        QString error;
        EXPECT_TRUE(tables::GetTableNames(File(c.file), names, &error)) << c.file << error.toStdString();
        EXPECT_EQ(names, c.names) << c.file;
    }
}

// The same rows through every writer: numbers stored as floats keep their digits, dates come
// as yyyy-mm-dd, empty cells stay empty, quotes and brackets and a hostile text stay as written.
// Sheets keep their first row as a row (F1..F6); a text file's first line naming 手机 is its
// heading, the names of its columns.
TEST_F(Tables, EveryKindGivesTheSameCells)
{
    struct Case {
        const char* file;
        const char* table;
        bool heading;
    };
    // The xlsx case names its sheet as "sheet1", without $ and in lower case, and is still
    // expected to resolve to Sheet1$.
    for (const Case& c : {Case{"people.xls", "Sheet1$", false}, Case{"people.xlsx", "sheet1", false},
                          Case{"people.csv", "people#csv", true}, Case{"people.txt", "people#txt", true}}) {
        tables::TTable t;
        QString error;
        ASSERT_TRUE(tables::ReadTable(File(c.file), QLatin1String(c.table), t, &error))
            << c.file << error.toStdString();
        // The heading is copied before the first row is erased, so it stays valid for the checks
        // below.
        const QStringList heading = c.heading ? t.columns : t.rows.front();
        if (!c.heading) {
            EXPECT_EQ(t.columns, (QStringList{"F1", "F2", "F3", "F4", "F5", "F6"})) << c.file;
            // Dropping the sheet's first row lines up rows[0] with the text files' first data row.
            t.rows.erase(t.rows.begin());
        }
        ASSERT_EQ(t.rows.size(), 3u) << c.file;
        ASSERT_EQ(heading.size(), 6) << c.file;
        EXPECT_EQ(heading[0], QStringLiteral("手机")) << c.file;
        EXPECT_EQ(heading[4], QStringLiteral("备\"注[x]")) << c.file;
        EXPECT_EQ(heading[5], kHostile) << c.file;
        EXPECT_EQ(t.rows[0],
                  (QStringList{"13800138000", "张三", "1980-05-17", "12.5", "say \"hi\", [ok]", "x"}))
            << c.file;
        EXPECT_EQ(t.rows[1], (QStringList{"13900139000", "", "", "3", "", ""})) << c.file;
        // The leading zero survives, so a number-like text cell is not turned into a number.
        EXPECT_EQ(t.rows[2][0], QStringLiteral("013912345678")) << c.file;
        EXPECT_EQ(t.rows[2][2], QStringLiteral("2001-12-31")) << c.file;
        EXPECT_EQ(t.rows[2][3], QString()) << c.file;
    }
}

TEST_F(Tables, NamedColumnKinds)
{
    tables::TTable t;
    QString error;
    // The table was listed as "people" and is asked for as "PEOPLE", so the dBase name is expected
    // to match regardless of case.
    ASSERT_TRUE(tables::ReadTable(File("people.dbf"), QStringLiteral("PEOPLE"), t, &error))
        << error.toStdString();
    EXPECT_EQ(t.columns, (QStringList{"MOBILE", "NAME", "BIRTH", "AMOUNT", "NOTE"}));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0], (QStringList{"13800138000", "张三", "1980-05-17", "12.5", "say \"hi\", [ok]"}));
    EXPECT_EQ(t.rows[1], (QStringList{"13900139000", "", "", "3", ""}));
    EXPECT_EQ(t.rows[2][2], QStringLiteral("2001-12-31"));

    ASSERT_TRUE(tables::ReadTable(File("people.html"), QStringLiteral("客户名单"), t, &error))
        << error.toStdString();
    // The HTML table's fifth column has no heading text and is named F5.
    EXPECT_EQ(t.columns, (QStringList{"手机", "姓名", "备\"注[x]", kHostile, "F5"}));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0], (QStringList{"13800138000", "张三", "say \"hi\", [ok]", "x", "1"}));
    EXPECT_EQ(t.rows[1], (QStringList{"13900139000", "", "", "", ""}));
    EXPECT_EQ(t.rows[2][1], QStringLiteral("李 四"));
    EXPECT_EQ(t.rows[2][3], QStringLiteral("y")); // the inner table is one cell of the outer

    ASSERT_TRUE(tables::ReadTable(File("DateTestDatabase.mdb"), QStringLiteral("DateTest"), t, &error))
        << error.toStdString();
    ASSERT_EQ(t.rows.size(), 6u); // the file's table holds six rows
    const qsizetype date = t.columns.indexOf(QStringLiteral("DateCol"));
    const qsizetype text = t.columns.indexOf(QStringLiteral("ShortTextCol"));
    ASSERT_GE(date, 0);
    ASSERT_GE(text, 0);
    EXPECT_EQ(t.rows[0][text], QStringLiteral("Hello"));
    // A length of 10 checks the yyyy-mm-dd form without depending on the stored date.
    EXPECT_EQ(t.rows[0][date].size(), 10) << t.rows[0][date].toStdString(); // yyyy-mm-dd
    EXPECT_EQ(t.rows[5][text], QStringLiteral("No new line"));

    ASSERT_TRUE(tables::ReadTable(File("people.db"), QStringLiteral("people"), t, &error))
        << error.toStdString();
    // Brackets in a Paradox field name come through as written.
    EXPECT_EQ(t.columns, (QStringList{"MOBILE", "NAME[x]", "BIRTH", "AMOUNT"}));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0], (QStringList{"13800138000", "张三 \"q\"", "1980-05-17", "12.5"}));
    EXPECT_EQ(t.rows[1], (QStringList{"13900139000", "", "", "3"}));
    EXPECT_EQ(t.rows[2][0], QStringLiteral("013912345678"));
}

TEST_F(Tables, ANameOutsideTheReadersListIsRefused)
{
    tables::TTable t;
    // Each of these names fails on every reader: the hostile text, a relative path out of the
    // folder, an absolute path, the file's own name and an empty name. Each must also set an
    // error.
    for (const QString& name : {kHostile, QStringLiteral("../people#csv"), QStringLiteral("/etc/passwd"),
                                QStringLiteral("people.csv"), QString()}) {
        for (const char* file : {"people.csv", "people.xls", "people.dbf", "people.html"}) {
            QString error;
            EXPECT_FALSE(tables::ReadTable(File(file), name, t, &error)) << file << " " << name.toStdString();
            EXPECT_FALSE(error.isEmpty());
        }
    }
    QStringList names;
    // An extension no reader handles is refused; here no error pointer is passed.
    EXPECT_FALSE(tables::GetTableNames(File("people.unknown"), names));
}

TEST_F(Tables, ConnectionStringsListTheSourcesTables)
{
    QStringList list;
    // The return value counts the names found: 2 sheets for the .xls file, 1 dBase table for a
    // folder source given with a trailing slash, and 0 for a missing file.
    EXPECT_EQ(tables::GetConnectionTableNames(
                  QStringLiteral("Provider=Microsoft.Jet.Oledb.4.0;Data Source=%1;Extended "
                                 "Properties=\"Excel 8.0;HDR=NO;IMEX=1\";")
                      .arg(File("people.xls")),
                  list),
              2);
    list.clear();
    EXPECT_EQ(tables::GetConnectionTableNames(
                  QStringLiteral(
                      "Provider=Microsoft.Jet.Oledb.4.0;Data Source=%1/;Extended Properties=\"dBase 5.0;\"")
                      .arg(folder->path()),
                  list),
              1);
    EXPECT_EQ(list, QStringList{QStringLiteral("people")});
    list.clear();
    EXPECT_EQ(tables::GetConnectionTableNames(QStringLiteral("Data Source=/no/such.xls;"), list), 0);

    QString text;
    // The .xlsx file is expected as tab-separated text with CRLF line ends, the first sheet's
    // heading row first.
    ASSERT_TRUE(tables::ConvertSpreadsheetToText(File("people.xlsx"), text));
    EXPECT_TRUE(text.startsWith(QStringLiteral("手机\t姓名\t")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("only\r\n"))); // the second sheet follows the first
}

TEST_F(Tables, JetStatementsReadOutsideTablesThroughTheReaders)
{
    // The Jet sources must be registered before SQL can name a bracketed outside source.
    tables::RegisterJetSources();
    clienttest::TDbFile db;
    ASSERT_TRUE(db.Create(QStringLiteral("a.mdb")));
    const QString sql =
        QStringLiteral("select F1, F2 into staged from [Excel 8.0;HDR=NO;IMEX=1;Database=%1].[Sheet1$]")
            .arg(File("people.xls"));
    // HDR=NO keeps the heading row as data, so the sheet's 3 rows plus its heading give 4 staged
    // rows.
    EXPECT_EQ(db.db.ExecSQL(db.conn, sql), 4);
    // The staged table is an ordinary table of the test database, queried with a bound parameter.
    const TDbRows rows = db.db.Query(db.conn, QStringLiteral("select F1, F2 from staged where F2 = ?"),
                                     {QStringLiteral("张三")});
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][0].toString(), QStringLiteral("13800138000"));
    // A folder source cannot name a file outside its folder.
    EXPECT_EQ(
        db.db.ExecSQL(
            db.conn,
            QStringLiteral("select * into x from [Text;Database=%1/].[../people#csv]").arg(folder->path())),
        -1);
}

// ---------------------------------------------------------------- hostile files

QString WriteFile(const QTemporaryDir& d, const QString& name, const QByteArray& bytes)
{
    QFile f(d.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    // Returns the full path of the written file for the readers below.
    return f.fileName();
}

TEST_F(Tables, HostileFilesEndWithAnErrorNotAHugeRead)
{
    QTemporaryDir d;
    // A sheet part that unpacks to 64 MB of blanks from a small file.
    const QString bomb = File("hostile/bomb.xlsx");
    // The bomb is under 1 MiB on disk, yet its sheet part unpacks to 64 MB.
    EXPECT_LT(QFileInfo(bomb).size(), 1 << 20);
    tables::TXlsxReader xlsx;
    // An 8 MiB cap, far below what the sheet unpacks to, must stop the read with the unpacked-size
    // error.
    xlsx.limits.maxUnpackedBytes = 8 << 20;
    tables::TTable t;
    QString error;
    EXPECT_FALSE(xlsx.Read(bomb, QStringLiteral("S"), t, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("解压后"))) << error.toStdString();

    // A cell far to the right.
    EXPECT_FALSE(xlsx.Read(File("hostile/wide.xlsx"), QStringLiteral("S"), t, &error));

    // Too many rows of text.
    tables::TLimits small;
    // With maxRows at 10, ten lines are read and an eleventh is refused, so the limit is
    // inclusive.
    small.maxRows = 10;
    EXPECT_FALSE(
        tables::ParseDelimited(QString(QStringLiteral("1\n")).repeated(11), u'\t', small, t, &error));
    EXPECT_TRUE(tables::ParseDelimited(QString(QStringLiteral("1\n")).repeated(10), u'\t', small, t, &error));

    // A dBase header that claims a billion rows reads the rows the file holds.
    QByteArray dbf(32, '\0');
    dbf[0] = 0x03;
    dbf[4] = dbf[5] = dbf[6] = 0x3F;
    // 32 header bytes plus one 32-byte field descriptor plus the terminator byte give 65.
    dbf[8] = 65; // header: 32 + one field + terminator
    dbf[10] = 6; // record: mark + 5
    // The field descriptor holds name A, type C at byte 11 and length 5 at byte 16.
    QByteArray field(32, '\0');
    field.replace(0, 1, "A");
    field[11] = 'C';
    field[16] = 5;
    // After the terminator come three 6-byte records, each a mark byte and five characters. The
    // one marked '*' is dropped, so only hello and world are expected, whatever record count the
    // header claims.
    dbf += field + QByteArray("\r") + QByteArray(" hello") + QByteArray(" world") + QByteArray("*gone!");
    ASSERT_TRUE(tables::ParseDbf(dbf, {}, t, &error)) << error.toStdString();
    EXPECT_EQ(t.rows, (std::vector<QStringList>{{"hello"}, {"world"}}));
    // A field wider than the record is refused.
    dbf[48] = char(200);
    EXPECT_FALSE(tables::ParseDbf(dbf, {}, t, &error));

    // Garbage under every extension gives an error.
    for (const char* name : {"g.xls", "g.xlsx", "g.mdb", "g.db", "g.dbf"}) {
        // 3000 bytes of 'x' under each extension. Listing may fail outright; if it does give
        // names, reading the first one must still fail.
        const QString path = WriteFile(d, QLatin1String(name), QByteArray(3000, 'x'));
        QStringList names;
        tables::TTable out;
        if (tables::GetTableNames(path, names) && !names.isEmpty()) {
            EXPECT_FALSE(tables::ReadTable(path, names.front(), out)) << name;
        }
    }
}

TEST_F(Tables, AnEncryptedParadoxTableIsRefusedBeforePxlibReadsIt)
{
    // pxlib decrypts an encrypted table's blocks as it reads them and, on a damaged one, never
    // finishes opening it. The header is checked first; the child's time bound stays the backstop.
    QTemporaryDir d;
    QFile source(File("people.db"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // The file must reach past offset 0x80 so the header bytes changed below exist.
    ASSERT_GT(bytes.size(), 0x80);
    tables::TParadoxReader reader;
    // Twenty seconds bound the child's read if the header check does not stop it first.
    reader.limits.readSeconds = 20;
    tables::TTable t;
    QString error;
    // The unchanged copy must read, so the failure below comes from the four changed bytes alone.
    ASSERT_TRUE(
        reader.Read(WriteFile(d, QStringLiteral("plain.db"), bytes), QStringLiteral("plain"), t, &error))
        << error.toStdString();
    bytes.replace(0x25, 4, QByteArray("\xff\xff\xfe\x00", 4));
    EXPECT_FALSE(
        reader.Read(WriteFile(d, QStringLiteral("locked.db"), bytes), QStringLiteral("locked"), t, &error));
    // The altered file fails with this exact error.
    EXPECT_EQ(error, QStringLiteral("Paradox表格已损坏"));
}

} // namespace
