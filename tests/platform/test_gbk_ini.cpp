/*
 * Checks the GBK text helpers and TIniFile against real files in temporary folders. It covers
 * encoding, decoding and byte truncation, then INI reads and writes that match section and key
 * names in any case and keep CR LF line ends and GBK bytes on disk. It also checks that damaged
 * files are told apart from sound ones. Each INI test writes bytes with QFile, opens them with
 * TIniFile, and checks both the values read and the files left behind, such as the .damaged copies
 * a first write makes.
 */
#include "platform/Gbk.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Gbk, RoundTripAndTruncation)
{
    const QString text = QStringLiteral("中文ab");
    // Four characters become six bytes: each Chinese character takes two bytes and each ASCII
    // letter one.
    EXPECT_EQ(gbk::encode(text).toHex(), QByteArray("d6d0cec46162"));
    EXPECT_EQ(gbk::decode(gbk::encode(text)), text);
    struct Case {
        int max;
        const char* hex;
    };
    // The limit never splits a two-byte character. With max 1 or 3 the partial byte is dropped,
    // giving empty and d6d0; max 5 ends on the single-byte a. A limit past the six bytes returns
    // them all.
    for (const Case& c : {Case{0, ""}, Case{1, ""}, Case{2, "d6d0"}, Case{3, "d6d0"}, Case{5, "d6d0cec461"},
                          Case{9, "d6d0cec46162"}})
        EXPECT_EQ(gbk::truncateBytes(gbk::encode(text), c.max).toHex(), QByteArray(c.hex)) << c.max;
}

TEST(IniFile, CaseInsensitiveChineseRoundTripWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.ini");
    {
        TIniFile ini(path);
        // The file does not exist yet in the fresh folder, so reads give the defaults passed in.
        EXPECT_EQ(ini.ReadString("CurrentConfig", "GateIp", "none"), "none");
        EXPECT_EQ(ini.ReadInteger("CurrentConfig", "GatePort", 9900), 9900);
        ini.WriteString("用户", "名字", QStringLiteral("张三"));
        ini.WriteInteger("CurrentConfig", "UseGate", 2);
    }
    // The raw bytes are read only after the TIniFile above has gone out of scope, and they must
    // show its writes.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    // On disk the Chinese section, key and value are GBK bytes, and each line ends in CR LF.
    EXPECT_TRUE(raw.contains(gbk::encode(QStringLiteral("[用户]\r\n名字=张三\r\n"))));
    TIniFile again(path);
    EXPECT_EQ(again.ReadString("用户", "名字"), QStringLiteral("张三"));
    // Section and key names match in any letter case.
    EXPECT_EQ(again.ReadInteger("currentconfig", "USEGATE"), 2);
    EXPECT_FALSE(again.ReadBool("CurrentConfig", "UseGate")); // only 1 means on
    // The key comes back in the case it was written, not the case asked for.
    EXPECT_EQ(again.ReadSection("CURRENTCONFIG"), QStringList{"UseGate"});
}

TEST(IniFile, QuotedValuesAndDuplicates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("q.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two keys differ only in case, and n holds no number.
    f.write("[A]\r\nk=\"quoted value\"\r\nK=second\r\nn=abc\r\n");
    f.close();
    TIniFile ini(path);
    // The surrounding quotes are dropped, and the first of the two keys wins over K=second.
    EXPECT_EQ(ini.ReadString("a", "k"), "quoted value");
    // A value that is not a number yields the default.
    EXPECT_EQ(ini.ReadInteger("a", "n", 7), 7);
}

// Files that are no INI text are told apart from sound ones (also those a person wrote by
// hand), and the first write keeps a damaged file's bytes beside it before writing.
TEST(IniFile, ADamagedFileIsToldAndKeptBeforeItIsWrittenOver)
{
    QByteArray noise;
    // 167 is odd, so each run of 256 steps passes every byte value once, NUL, CR and LF among
    // them.
    for (int i = 0; i < 512; ++i)
        noise += char((i * 167 + 13) & 0xFF);
    // The literal holds a NUL inside the CompanyId value. Taking sizeof kNul - 1 below keeps that
    // byte and drops only the terminating one.
    static const char kNul[] = "[demo]\r\nCompanyId=80\0"
                               "01\r\n";
    const QByteArray saved = "[CurrentConfig]\r\nRecentUser=demo\r\n\r\n[demo]\r\nLocalPassword=\"QUJD\"\r\n"
                             "EnableSaveLocalPassword=1\r\nCompanyId=8001\r\n\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        bool damaged;
    };
    // The sound cases show what is not damage: a missing last line break, CR CR LF endings, lines
    // starting with ; or #, a quoted value broken over lines or never closed, and an empty file.
    // The cut cases end in an unclosed "[de" or in "Enable", a key with no equals sign.
    const Case cases[] = {
        {"binary noise", noise, true},
        {"a NUL inside a value", QByteArray(kNul, sizeof kNul - 1), true},
        {"cut inside a section name", saved.left(saved.indexOf("[demo]") + 3), true},
        {"cut inside a key", saved.left(saved.indexOf("EnableSave") + 6), true},
        {"text of another kind", "<html><body>not settings</body></html>\n", true},
        {"as the program writes it", saved, false},
        {"by hand, without a last line break", "[CurrentConfig]\nRecentUser=demo", false},
        {"line ends written twice", "[demo]\r\r\nCompanyId=8001\r\r\n", false},
        {"comments and blank lines", "; settings\r\n\r\n[A]\r\n# note=x\r\nk=v\r\n", false},
        {"a password an older writer split over lines", "[demo]\r\nLocalPassword=\"QUJD\r\nRUZH\"\r\nk=1\r\n",
         false},
        {"a value that opens a quote only", "[AnswerMsg]\r\nText=\"在开会\r\nk=1\r\n", false},
        {"empty", "", false},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("User.cfg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file and no copy. .damaged2 is never removed here, so it must
        // never appear.
        QFile::remove(path);
        QFile::remove(path + ".damaged");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        TIniFile ini(path);
        EXPECT_EQ(ini.Damaged(), c.damaged);
        // The write succeeds even on a damaged file, once its bytes are kept.
        ASSERT_TRUE(ini.WriteString("demo", "CompanyId", "9001"));
        QFile kept(path + ".damaged");
        EXPECT_EQ(kept.exists(), c.damaged);
        if (c.damaged) {
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            // The copy holds exactly the bytes that were found, not the rewritten file.
            EXPECT_EQ(kept.readAll(), c.bytes);
        }
        // What was written reads back and is sound: the next write keeps no second copy.
        TIniFile again(path);
        EXPECT_FALSE(again.Damaged());
        EXPECT_EQ(again.ReadString("demo", "CompanyId"), "9001");
        ASSERT_TRUE(again.WriteString("demo", "k", "2"));
        // Writing a file that is sound makes no further copy.
        EXPECT_FALSE(QFile::exists(path + ".damaged2"));
    }
    // Damaged again: the first copy stays, the next takes the next name.
    for (const char* copy : {".damaged", ".damaged2"}) {
        // The last case above left no copy. So the first noise file is kept as .damaged, and the
        // second, with .damaged still present, as .damaged2.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(noise);
        f.close();
        TIniFile ini(path);
        ASSERT_TRUE(ini.WriteString("demo", "k", "3"));
        QFile kept(path + copy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), noise);
    }
    // With .damaged and .damaged2 taken, the next free name ends in .damaged3.
    EXPECT_EQ(TIniFile::DamagedCopyName(path), path + ".damaged3");
}

// Every key of a file is read in the shapes Windows, editors and a crash leave it in (line ends
// of any kind, the UTF-8 mark, NUL bytes or ^Z after the text), and only a file where something
// could not be read is called damaged; what it holds around the damage is read all the same.
TEST(IniFile, EveryKeyIsReadAndOnlyWhatCannotBeReadIsDamage)
{
    const QString text = QStringLiteral("[CurrentConfig]\r\nRecentUser=demo\r\nGatePort=9901\r\n\r\n"
                                        "[demo]\r\nCompanyId=8001\r\n名字=张三\r\n");
    const QByteArray crlf = gbk::encode(text);
    // The same content with LF alone and with CR alone as line ends.
    const QByteArray lf = QByteArray(crlf).replace("\r\n", "\n");
    const QByteArray cr = QByteArray(crlf).replace("\r\n", "\r");
    const QByteArray utf8Mark("\xEF\xBB\xBF");
    const QByteArray nuls(600, '\0');
    QByteArray noiseLine;
    for (int i = 0; i < 64; ++i)
        noiseLine += char((i * 167 + 13) & 0xFF);
    // The noise must stay one line, so its CR and LF bytes become letters.
    noiseLine.replace('\n', 'n').replace('\r', 'r');
    QByteArray damaged = crlf;
    // The noise goes in before GatePort, between the two CurrentConfig keys. Every check below
    // still expects both keys and the demo section to read.
    damaged.insert(damaged.indexOf("GatePort"), noiseLine + "\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;
        bool damaged;
    };
    // Only the noise line counts as damage. NUL bytes or ^Z at the end, a UTF-8 mark before UTF-8
    // or GBK text, and mixed line ends all read without it.
    const Case cases[] = {
        {"CR LF, as the program writes it", crlf, false},
        {"LF", lf, false},
        {"CR alone", cr, false},
        {"the UTF-8 mark, then UTF-8 text", utf8Mark + text.toUtf8(), false},
        {"the UTF-8 mark, then code page 936 text", utf8Mark + crlf, false},
        {"NUL bytes after the last line end", crlf + nuls, false},
        {"NUL bytes right after the last value", crlf.chopped(2) + nuls, false},
        {"^Z after the last line end", crlf + "\x1A", false},
        {"^Z and NUL bytes after the last value, LF", lf.chopped(1) + "\x1A" + nuls, false},
        {"CR LF, one line ended by a lone CR", QByteArray(crlf).replace("[demo]\r\n", "[demo]\r"), false},
        {"LF lines appended to a file of CR alone",
         cr.left(cr.indexOf("[demo]")) + lf.mid(lf.indexOf("[demo]")), false},
        {"a line of noise between two keys", damaged, true},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("Im.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        // Held as const, so every read below must work on a const TIniFile.
        const TIniFile ini(path);
        EXPECT_EQ(ini.Damaged(), c.damaged);
        // Sections come in the order the file holds them, as keys do in ReadSection below.
        EXPECT_EQ(ini.ReadSections(), (QStringList{"CurrentConfig", "demo"}));
        EXPECT_EQ(ini.ReadString("CurrentConfig", "RecentUser"), "demo");
        EXPECT_EQ(ini.ReadInteger("CurrentConfig", "GatePort"), 9901);
        EXPECT_EQ(ini.ReadSection("demo"), (QStringList{"CompanyId", QStringLiteral("名字")}));
        EXPECT_EQ(ini.ReadString("demo", "CompanyId"), "8001");
        EXPECT_EQ(ini.ReadString("demo", QStringLiteral("名字")), QStringLiteral("张三"));
    }
}
