// The table readers' bounds on crafted files: a table is refused by the cells it would hold
// (rows × its widest row) before they are made, a workbook by its shared strings and by what it
// unpacks to while it is read, a read stops when cancelled, and text in other encodings is told.
#include "core/tables/TableReaders.h"
#include "core/tables/TableText.h"
#include "core/tables/Tables.h"
#include "core/tables/Workbook.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

QString WriteFile(const QTemporaryDir& d, const QString& name, const QByteArray& bytes)
{
    QFile f(d.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// A workbook of one sheet "S" from its parts' texts.
QString WriteXlsx(const QTemporaryDir& d, const QString& name, const QByteArray& sheet,
                  const QByteArray& shared = {})
{
    const QString path = d.filePath(name);
    int rc = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &rc);
    EXPECT_NE(z, nullptr);
    std::vector<QByteArray> keep;
    auto add = [&](const char* part, const QByteArray& bytes) {
        keep.push_back(bytes);
        zip_source_t* s = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        EXPECT_GE(zip_file_add(z, part, s, ZIP_FL_OVERWRITE), 0);
    };
    keep.reserve(4);
    add("xl/workbook.xml",
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>");
    add("xl/worksheets/sheet1.xml", sheet);
    if (!shared.isEmpty())
        add("xl/sharedStrings.xml", shared);
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

// One row `wide` cells wide, then `rows` rows of one cell: as a worksheet, as delimited text
// and as an HTML table.
QByteArray SheetXml(int wide, int rows)
{
    QByteArray xml = "<worksheet><sheetData><row>";
    for (int c = 0; c < wide; ++c)
        xml += "<c t=\"inlineStr\"><is><t>w</t></is></c>";
    xml += "</row>";
    for (int r = 0; r < rows; ++r)
        xml += "<row><c><v>" + QByteArray::number(r) + "</v></c></row>";
    return xml + "</sheetData></worksheet>";
}

QByteArray Csv(int wide, int rows)
{
    QByteArray text = QByteArray("w,").repeated(wide - 1) + "w\n";
    for (int r = 0; r < rows; ++r)
        text += QByteArray::number(r) + "\n";
    return text;
}

QByteArray Html(int wide, int rows)
{
    QByteArray html = "<html><body><table><tr>" + QByteArray("<td>w</td>").repeated(wide) + "</tr>";
    for (int r = 0; r < rows + 1; ++r) // the first row names the columns
        html += "<tr><td>" + QByteArray::number(r) + "</td></tr>";
    return html + "</table></body></html>";
}

TEST(TableBounds, ATableIsRefusedByTheCellsItWillHoldBeforeTheyAreMade)
{
    // 100 wide and 200 rows: 300 cells in the file, 20 100 once every row is as wide as the
    // widest; the bound is 10 000.
    QTemporaryDir d;
    struct Case {
        const char* name;
        std::function<QString(int wide, int rows)> write;
        std::unique_ptr<tables::TTableReader> reader;
        QString table;
    };
    Case cases[] = {
        {"worksheet",
         [&](int w, int r) { return WriteXlsx(d, QStringLiteral("t%1.xlsx").arg(r), SheetXml(w, r)); },
         std::make_unique<tables::TXlsxReader>(), QStringLiteral("S$")},
        {"delimited text",
         [&](int w, int r) { return WriteFile(d, QStringLiteral("t%1.csv").arg(r), Csv(w, r)); },
         std::make_unique<tables::TTextReader>(),
         {}},
        {"HTML table",
         [&](int w, int r) { return WriteFile(d, QStringLiteral("t%1.html").arg(r), Html(w, r)); },
         std::make_unique<tables::THtmlReader>(), QStringLiteral("Table1")},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.reader->limits.maxCells = 10'000;
        tables::TTable t;
        QString error;
        const QString big = c.write(100, 200);
        const QString table = c.table.isEmpty() ? c.reader->PreferredTable(big) : c.table;
        EXPECT_FALSE(c.reader->Read(big, table, t, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("超过10000个单元格"))) << error.toStdString();
        EXPECT_TRUE(t.rows.empty());

        const QString fits = c.write(100, 90);
        ASSERT_TRUE(
            c.reader->Read(fits, c.table.isEmpty() ? c.reader->PreferredTable(fits) : c.table, t, &error))
            << error.toStdString();
        ASSERT_GE(t.rows.size(), 90u);
        for (const QStringList& row : t.rows)
            ASSERT_EQ(row.size(), 100);
    }
    // The text the importers parse themselves goes through the same count.
    tables::TLimits small;
    small.maxCells = 10'000;
    tables::TTable t;
    QString error;
    EXPECT_FALSE(tables::ParseDelimited(QString::fromLatin1(Csv(100, 200)), u',', small, t, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("单元格"))) << error.toStdString();
}

TEST(TableBounds, AWorkbookIsBoundedByItsSharedStringsWhileTheyAreRead)
{
    // Five million shared strings from a package of a few hundred KB: refused while they are
    // read (by their count or by what the package unpacks to, whichever comes first).
    QTemporaryDir d;
    const QByteArray sheet =
        "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c></row></sheetData></worksheet>";
    auto strings = [](int count, const QByteArray& text) {
        return "<sst>" + ("<si><t>" + text + "</t></si>").repeated(count) + "</sst>";
    };
    const QString path = WriteXlsx(d, QStringLiteral("many.xlsx"), sheet, strings(5'000'001, "x"));
    EXPECT_LT(QFile(path).size(), 1 << 20);
    tables::TXlsxReader reader;
    tables::TTable t;
    QString error;
    EXPECT_FALSE(reader.Read(path, QStringLiteral("S$"), t, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("共享字符串")) || error.contains(QStringLiteral("解压后")))
        << error.toStdString();

    // The count and the characters of the strings, each on its own.
    reader.limits.maxSharedStrings = 1000;
    EXPECT_TRUE(reader.Read(WriteXlsx(d, QStringLiteral("n1000.xlsx"), sheet, strings(1000, "x")),
                            QStringLiteral("S$"), t, &error))
        << error.toStdString();
    EXPECT_FALSE(reader.Read(WriteXlsx(d, QStringLiteral("n1001.xlsx"), sheet, strings(1001, "x")),
                             QStringLiteral("S$"), t, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("共享字符串超过1000个"))) << error.toStdString();
    reader.limits.maxSharedChars = 1000;
    EXPECT_FALSE(
        reader.Read(WriteXlsx(d, QStringLiteral("long.xlsx"), sheet, strings(2, QByteArray(600, 'y'))),
                    QStringLiteral("S$"), t, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("共享字符串"))) << error.toStdString();
}

// What a workbook's table and shared strings will hold in memory is counted while they are
// read: rows padded to the widest row, and many shared strings, are refused before they pass the
// bound, as "表格太大"; the same shapes under it are read.
TEST(TableBounds, AWorkbookIsRefusedByWhatItsTableAndSharedStringsWillHold)
{
    QTemporaryDir d;
    // Rows of one number in the 25th column: each row padded to 25 cells.
    const auto padded = [](int rows) {
        return "<worksheet><sheetData>" + QByteArray("<row><c r=\"Y1\"><v>1</v></c></row>").repeated(rows) +
               "</sheetData></worksheet>";
    };
    const QByteArray sheet =
        "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c></row></sheetData></worksheet>";
    const auto strings = [](int count) {
        return "<sst>" + QByteArray("<si><t>" + QByteArray(30, 'y') + "</t></si>").repeated(count) + "</sst>";
    };
    struct Case {
        const char* what;
        QByteArray sheet, shared;
        bool read;
    };
    const Case cases[] = {
        {"padded rows past the bound", padded(2000), {}, false},
        {"padded rows under it", padded(200), {}, true},
        {"shared strings past the bound", sheet, strings(20000), false},
        {"shared strings under it", sheet, strings(2000), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tables::TXlsxReader reader;
        reader.limits.maxHeldBytes = 1 << 20;
        tables::TTable t;
        QString error;
        EXPECT_EQ(reader.Read(WriteXlsx(d, QStringLiteral("h%1.xlsx").arg(++n), c.sheet, c.shared),
                              QStringLiteral("S$"), t, &error),
                  c.read)
            << error.toStdString();
        if (!c.read) {
            EXPECT_EQ(error.toStdString(), "表格太大");
            EXPECT_TRUE(t.rows.empty());
        }
    }
}

TEST(TableBounds, APackageUnpacksToABoundedMultipleOfItsSize)
{
    // 64 MB of blanks from a package of about 64 KB: refused at 16 MB and 200 times its size,
    // with the default bounds.
    QTemporaryDir d;
    const QString path = WriteXlsx(d, QStringLiteral("bomb.xlsx"), QByteArray(64 << 20, ' '));
    ASSERT_LT(QFile(path).size(), 200 << 10);
    tables::TXlsxReader reader;
    tables::TTable t;
    QString error;
    EXPECT_FALSE(reader.Read(path, QStringLiteral("S$"), t, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("解压后超过"))) << error.toStdString();
}

// A part spelled in `encoding` (mark: with its byte order mark), after a declaration naming
// declared with `around` on both sides of its '=' (declared empty: no declaration).
QByteArray Spelled(const QString& xml, const char* encoding, bool mark, const char* declared,
                   const char* around)
{
    QStringEncoder e(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    const QString declaration = *declared ? QStringLiteral("<?xml version=\"1.0\" encoding%1=%1\"%2\"?>")
                                                .arg(QLatin1StringView(around), QLatin1StringView(declared))
                                          : QString();
    // A declaration naming a code page of its own is ASCII; the text after it is in that page.
    if (QByteArrayView(encoding) == "IBM037")
        return declaration.toLatin1() + QByteArray(e.encode(xml));
    return e.encode(declaration + xml);
}

TEST(TableBounds, APartThatDeclaresEntitiesIsRefusedUnreadInEverySpelling)
{
    // An entity of 4 000 characters referred to 2 000 times in one shared string or one cell,
    // as UTF-8, as UTF-16 with its mark, and behind a declaration of an EBCDIC code page with
    // white space around its '=': refused before the reader expands it, with a reason in
    // Chinese. The same parts without the entity are read where their encoding is taken.
    QTemporaryDir d;
    const QString dtd =
        QStringLiteral("<!DOCTYPE x [<!ENTITY e \"") + QString(4000, u'x') + QStringLiteral("\">]>");
    const QString sharedText = QStringLiteral("<sst><si><t>%1</t></si></sst>");
    const QString sheetText =
        QStringLiteral("<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>%1</t></is></c>"
                       "<c t=\"s\"><v>0</v></c></row></sheetData></worksheet>");
    const QString bomb = QStringLiteral("&e;").repeated(2000);
    struct Spelling {
        const char* what;
        const char* encoding;
        bool mark;
        const char* declared;
        const char* around;
        bool taken;
    } spellings[] = {
        {"UTF-8", "UTF-8", false, "", "", true},
        {"UTF-8 declared with tabs around '='", "UTF-8", false, "UTF-8", "\t", true},
        {"UTF-16LE with its mark", "UTF-16LE", true, "UTF-16", "", true},
        {"UTF-16BE with its mark", "UTF-16BE", true, "", "", true},
        {"UTF-16LE without a mark", "UTF-16LE", false, "", "", false},
        {"UTF-32LE with its mark", "UTF-32LE", true, "", "", false},
        {"IBM037 with LF around '='", "IBM037", false, "IBM037", "\n", false},
        {"IBM037 with CR LF and blanks around '='", "IBM037", false, "IBM037", "\r\n ", false},
        {"IBM037 with tabs around '='", "IBM037", false, "IBM037", "\t", false},
    };
    int n = 0;
    for (const Spelling& s : spellings) {
        SCOPED_TRACE(s.what);
        const auto spell = [&](const QString& xml) {
            return Spelled(xml, s.encoding, s.mark, s.declared, s.around);
        };
        const QString plainShared = sharedText.arg(QStringLiteral("张三"));
        for (const char* part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
            SCOPED_TRACE(part);
            const bool inShared = QByteArrayView(part) == "xl/sharedStrings.xml";
            // The other part is plain UTF-8.
            const QByteArray sheet = inShared ? sheetText.arg(QStringLiteral("13800138000")).toUtf8()
                                              : spell(dtd + sheetText.arg(bomb));
            const QByteArray shared = inShared ? spell(dtd + sharedText.arg(bomb)) : plainShared.toUtf8();
            tables::TXlsxReader reader;
            tables::TTable t;
            QString error;
            EXPECT_FALSE(reader.Read(WriteXlsx(d, QStringLiteral("e%1.xlsx").arg(++n), sheet, shared),
                                     QStringLiteral("S$"), t, &error));
            EXPECT_EQ(error.toStdString(),
                      QStringLiteral("工作簿的部件%1格式不正确").arg(QLatin1StringView(part)).toStdString());
            EXPECT_TRUE(t.rows.empty());
        }
        tables::TXlsxReader reader;
        tables::TTable t;
        QString error;
        const bool read =
            reader.Read(WriteXlsx(d, QStringLiteral("p%1.xlsx").arg(++n),
                                  spell(sheetText.arg(QStringLiteral("13800138000"))), spell(plainShared)),
                        QStringLiteral("S$"), t, &error);
        EXPECT_EQ(read, s.taken) << error.toStdString();
        if (read) {
            EXPECT_EQ(t.rows,
                      (std::vector<QStringList>{{QStringLiteral("13800138000"), QStringLiteral("张三")}}));
        }
    }
}

// Parts declared in the encodings Python's writer and older programs put (US-ASCII, Latin-1,
// windows-1252, GB18030) are read whole, as a parser given their bytes reads them; other
// encodings, and bytes their declaration's encoding does not have, are refused in Chinese.
TEST(TableBounds, PartsDeclaredInTheEncodingsOfOtherWritersAreReadAsAParserReadsThem)
{
    QTemporaryDir d;
    const QString sharedText = QStringLiteral("<sst><si><t>%1</t></si></sst>");
    const QString sheetText =
        QStringLiteral("<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>%1</t></is></c>"
                       "<c t=\"s\"><v>0</v></c></row></sheetData></worksheet>");
    // A part in encoding (QStringEncoder's name) after a declaration naming declared.
    const auto spell = [](const char* encoding, const char* declared, const QString& xml) {
        QStringEncoder e(encoding);
        return QByteArray(e.encode(
            QStringLiteral("<?xml version='1.0' encoding='%1'?>\n").arg(QLatin1StringView(declared)) + xml));
    };
    struct Case {
        const char* encoding;
        const char* declared;
        QString text;
    };
    const Case read[] = {
        {"US-ASCII", "us-ascii", QStringLiteral("Alice 13800138000 &amp; co")},
        {"ISO-8859-1", "ISO-8859-1", QStringLiteral("Zoë Müller, Ærø")},
        {"windows-1252", "windows-1252", QStringLiteral("“Zoë” – 5 €")},
        {"GB18030", "GB18030", QStringLiteral("张三 € 𠀀 ㊣")},
        {"GB18030", "gb18030", QStringLiteral("李四")},
    };
    int n = 0;
    for (const Case& c : read) {
        SCOPED_TRACE(c.declared);
        const QString text = QString(c.text).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        tables::TXlsxReader reader;
        tables::TTable t;
        QString error;
        ASSERT_TRUE(reader.Read(WriteXlsx(d, QStringLiteral("r%1.xlsx").arg(++n),
                                          spell(c.encoding, c.declared, sheetText.arg(c.text)),
                                          spell(c.encoding, c.declared, sharedText.arg(c.text))),
                                QStringLiteral("S$"), t, &error))
            << error.toStdString();
        EXPECT_EQ(t.rows, (std::vector<QStringList>{{text, text}}));
    }
    struct Refused {
        const char* what;
        QByteArray shared;
    };
    const Refused refused[] = {
        {"EBCDIC", spell("IBM037", "IBM037", sharedText.arg(QStringLiteral("Alice")))},
        {"UTF-32 with its mark",
         QByteArray("\xFF\xFE\x00\x00", 4) +
             QByteArray(QStringEncoder("UTF-32LE").encode(sharedText.arg(QStringLiteral("Alice"))))},
        {"KOI8-R", spell("KOI8-R", "KOI8-R", sharedText.arg(QStringLiteral("Алиса")))},
        {"Shift_JIS", spell("Shift_JIS", "Shift_JIS", sharedText.arg(QStringLiteral("アリス")))},
        {"ASCII declared over a byte past 127",
         spell("ISO-8859-1", "us-ascii", sharedText.arg(QStringLiteral("Zoë")))},
        {"GB18030 declared over a broken character",
         spell("GB18030", "GB18030", sharedText.arg(QStringLiteral("张三"))).replace("</t>", "\x81</t>")},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        tables::TXlsxReader reader;
        tables::TTable t;
        QString error;
        EXPECT_FALSE(reader.Read(WriteXlsx(d, QStringLiteral("f%1.xlsx").arg(++n),
                                           sheetText.arg(QStringLiteral("13800138000")).toUtf8(), c.shared),
                                 QStringLiteral("S$"), t, &error));
        EXPECT_EQ(error.toStdString(), "工作簿的部件xl/sharedStrings.xml格式不正确");
    }
}

// A part is read a piece at a time as it is unpacked: characters of several bytes across the
// pieces' edges read as they are, and a cell far past its bound is cut as it is read, with the
// same text it would have had whole.
TEST(TableBounds, APartReadInPiecesGivesWhatItGivesWhole)
{
    QTemporaryDir d;
    const QString sharedText = QStringLiteral("<sst><si><t>%1</t></si><si><t>%2</t></si></sst>");
    const QString sheetText = QStringLiteral("<worksheet><sheetData><row><c t=\"s\"><v>0</v></c><c "
                                             "t=\"s\"><v>1</v></c></row></sheetData></worksheet>");
    struct Case {
        const char* what;
        const char* encoding;
        QString first, second;
        QString expectedFirst;
    };
    const QString han = QStringLiteral("张").repeated(40000); // 120 000 bytes in UTF-8, 80 000 in UTF-16
    const QString wide = u'a' + QStringLiteral("𠀀").repeated(30000); // 4 bytes each in GB18030
    const QString refs = QStringLiteral("&amp;").repeated(70000);     // 70 000 characters once read
    const Case cases[] = {
        {"UTF-8", "UTF-8", han, QStringLiteral("x"), han},
        {"GB18030", "GB18030", wide, QStringLiteral("y"), wide.left(65536)},
        {"UTF-16", "UTF-16LE", han, QStringLiteral("z"), han},
        {"references counted as read", "UTF-8", refs, QStringLiteral("w"), QString(65536, u'&')},
        {"CR LF read as one", "UTF-8", QStringLiteral("a\r\n").repeated(40000), QStringLiteral("v"),
         QStringLiteral("a\n").repeated(32768)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool utf16 = QByteArrayView(c.encoding) == "UTF-16LE";
        QStringEncoder e(c.encoding,
                         utf16 ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        const QString declaration = utf16 ? QString()
                                          : QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>")
                                                .arg(QLatin1StringView(c.encoding));
        const QByteArray shared = e.encode(declaration + sharedText.arg(c.first, c.second));
        ASSERT_GT(shared.size(), 64 << 10);
        tables::TXlsxReader reader;
        tables::TTable t;
        QString error;
        ASSERT_TRUE(reader.Read(WriteXlsx(d, QStringLiteral("p%1.xlsx").arg(++n), sheetText.toUtf8(), shared),
                                QStringLiteral("S$"), t, &error))
            << error.toStdString();
        ASSERT_EQ(t.rows.size(), 1u);
        EXPECT_EQ(t.rows[0][0].size(), c.expectedFirst.size());
        EXPECT_TRUE(t.rows[0][0] == c.expectedFirst);
        EXPECT_EQ(t.rows[0][1], c.second);
    }
}

TEST(TableBounds, ACancelledReadStopsWithItsReason)
{
    QTemporaryDir d;
    std::atomic<bool> cancel{true};
    const QString xlsx = WriteXlsx(d, QStringLiteral("c.xlsx"), SheetXml(3, 3000));
    const QString csv = WriteFile(d, QStringLiteral("c.csv"), Csv(3, 3000));
    for (const QString& path : {xlsx, csv}) {
        auto reader = tables::ReaderForFile(path);
        ASSERT_TRUE(reader);
        QStringList names;
        ASSERT_TRUE(reader->TableNames(path, names, nullptr));
        reader->limits.cancel = &cancel;
        const QString table =
            reader->PreferredTable(path).isEmpty() ? names.front() : reader->PreferredTable(path);
        tables::TTable t;
        QString error;
        EXPECT_FALSE(reader->Read(path, table, t, &error)) << path.toStdString();
        EXPECT_EQ(error, tables::CancelledText());
    }
}

TEST(TableBounds, TextInOtherEncodingsIsTold)
{
    const QString text = QStringLiteral("13800138000\t张三\r\n13900139000\tAlice\r\n");
    auto encode = [&](const char* name, const QByteArray& mark = {}) {
        QStringEncoder e(name);
        return mark + QByteArray(e.encode(text));
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with its mark", encode("UTF-8", "\xEF\xBB\xBF")},
        {"GBK", encode("GBK")},
        {"UTF-16LE", encode("UTF-16LE")},
        {"UTF-16BE", encode("UTF-16BE")},
        {"UTF-16LE with its mark", encode("UTF-16LE", QByteArray("\xFF\xFE"))},
        {"UTF-32LE", encode("UTF-32LE")},
        {"UTF-32BE", encode("UTF-32BE")},
        {"UTF-32LE with its mark", encode("UTF-32LE", QByteArray("\xFF\xFE\x00\x00", 4))},
        {"UTF-32BE with its mark", encode("UTF-32BE", QByteArray("\x00\x00\xFE\xFF", 4))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tables::detail::DecodeGuess(c.bytes), text) << c.name;
    // A file of Latin text only, in UTF-16 without a mark.
    const QString latin = QStringLiteral("13800138000\n");
    EXPECT_EQ(tables::detail::DecodeGuess(
                  QByteArray(reinterpret_cast<const char*>(latin.utf16()), latin.size() * 2)),
              latin);
}

} // namespace
