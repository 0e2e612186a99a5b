/*
 * Exercises the server list: parsing "name:host:port" items separated by ";", the built-in list
 * used when the file is absent, and saving and loading the file. The file is the scrambled GBK
 * text followed by a line break. The scramble key is read from the global config file, and the
 * tests also cover files that are hand-made or damaged. The last test checks how the sign-in fills
 * the list from a gateway address, the file, or the built-in entries.
 */
#include "core/GlobalParameter.h"
#include "core/SeverInfo.h"
#include "core/u_Utils.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "tests/support/client/ProgramFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// An unopenable file reads as an empty array, so a missing file compares equal to no bytes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// The ASSERT only returns from this helper; the calling test carries on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// Flattens the first Count entries to "name|host|port" so whole lists compare in one check.
QStringList entries(const TSeverInfo& s)
{
    QStringList out;
    for (int i = 0; i < s.Count; ++i)
        out << s.Names[i] + '|' + s.Hosts[i] + '|' + s.Ports[i];
    return out;
}
} // namespace

TEST(ServerList, ParseTable)
{
    struct Case {
        QString text;
        bool ok;
        QStringList expected;
    };
    // A bad item makes Parse return false, yet the items before it stay parsed. Fields after the
    // third are ignored.
    const Case cases[] = {
        {"a:h1:1;b:h2:2", true, {"a|h1|1", "b|h2|2"}},
        {"a:h1:1;b:h2", false, {"a|h1|1"}},                   // second entry lacks its port
        {"a:h1:1;b:h2:2;", false, {"a|h1|1", "b|h2|2"}},      // trailing ";" leaves an empty item
        {"a : h1 : 1 ; b:h2:2", true, {"a|h1| 1", "b|h2|2"}}, // last part untrimmed
        {"", false, {}},
        {"x:y:z:extra", true, {"x|y|z"}},
    };
    for (const Case& c : cases) {
        TSeverInfo list(QStringLiteral("/nonexistent/server.bin"));
        EXPECT_EQ(list.Parse(c.text), c.ok) << c.text.toStdString();
        EXPECT_EQ(entries(list), c.expected) << c.text.toStdString();
        // Each parse resizes ProbeResults to Count. ProbeTimes is either empty or starts with "0".
        EXPECT_EQ(list.ProbeResults.size(), list.Count);
        EXPECT_EQ(list.ProbeTimes.value(0, "0"), "0");
    }
}

TEST(ServerList, BuiltInListWhenFileMissing)
{
    QTemporaryDir dir;
    TSeverInfo list(dir.filePath("server.bin"));
    // With no file, the constructor fills in the two built-in servers.
    ASSERT_EQ(list.Count, 2);
    EXPECT_EQ(list.Names, (QStringList{QStringLiteral("服务器1"), QStringLiteral("服务器2")}));
    EXPECT_EQ(list.Ports, (QStringList{"9903", "9903"}));
    // LoadFromFile returns false when the file is missing and keeps the entries it had.
    EXPECT_FALSE(list.LoadFromFile());
    EXPECT_EQ(list.Count, 2); // unchanged
}

TEST(ServerList, ByteExactRoundTripOfChineseNamesWithoutTestEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("server.bin");
    TSeverInfo list(path);
    list.Clear();
    list.Add(QStringLiteral("电信主机"), "10.1.2.3", "9900");
    list.Add(QStringLiteral("测试服务器"), "10.9.9.9", "9900");
    list.Add("0", "uc.example.invalid", "9903");
    ASSERT_TRUE(list.SaveToFile());
    const QString text = QStringLiteral("电信主机:10.1.2.3:9900;0:uc.example.invalid:9903");
    // The second entry is absent from ToText, so the saved file omits it as well.
    EXPECT_EQ(list.ToText(), text);
    const QByteArray raw = readAll(path);
    EXPECT_EQ(raw, ScrambleText(gbk::encode(text)) + "\r\n");

    TSeverInfo again(path);
    // Since the file exists, the constructor adds nothing, and Count stays 0 until LoadFromFile.
    EXPECT_EQ(again.Count, 0); // the file exists: nothing built in
    ASSERT_TRUE(again.LoadFromFile());
    EXPECT_EQ(entries(again),
              (QStringList{QStringLiteral("电信主机|10.1.2.3|9900"), "0|uc.example.invalid|9903"}));
    ASSERT_TRUE(again.SaveToFile());
    // Saving the loaded list again gives the same bytes as the first save.
    EXPECT_EQ(readAll(path), raw);
}

TEST(ServerList, ScrambledLineBreaksSurviveWithAnyKey)
{
    QTemporaryDir dir;
    const QString saved = AppPaths().GlobalConfigPath;
    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath, dir.filePath("Im.ini"));
    // A key that turns the printable "G" (0x47) into LF and "@" (0x40) into CR.
    TIniFile(AppPaths().GlobalConfigPath)
        .WriteString("CurrentConfig", "ScrambleKey", "4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d");
    const QString path = dir.filePath("server.bin");
    TSeverInfo list(path);
    list.Clear();
    list.Add("G@G", "GG.@@", "9903");
    list.Add("@", "G", "1");
    ASSERT_TRUE(list.SaveToFile());
    const QByteArray raw = readAll(path);
    // chopped(2) drops the closing CRLF, so the check looks only at the scrambled body. The reload
    // below still matches, so breaks inside the body are not taken as the end of the text.
    EXPECT_TRUE(raw.chopped(2).contains('\r'));
    EXPECT_TRUE(raw.chopped(2).contains('\n'));
    TSeverInfo again(path);
    ASSERT_TRUE(again.LoadFromFile());
    EXPECT_EQ(entries(again), entries(list));
    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath, saved);
}

TEST(ServerList, DamagedAndHandMadeFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("server.bin");
    // Written by another tool with a lone LF at the end.
    writeBytes(path, ScrambleText(gbk::encode("a:h:1;b:i:2")) + "\n");
    TSeverInfo list(path);
    ASSERT_TRUE(list.LoadFromFile());
    EXPECT_EQ(entries(list), (QStringList{"a|h|1", "b|i|2"}));

    // Garbage: both attempts fail, LoadFromFile still reports the file was there.
    writeBytes(path, "\x01\x02\x03garbage");
    // The file exists, so the result is true. Count 0 shows that the failed parse emptied the list
    // instead of keeping the earlier two entries.
    EXPECT_TRUE(list.LoadFromFile());
    EXPECT_EQ(list.Count, 0);
}

TEST(ServerList, SignInPicksGatewayFileOrBuiltIn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("server.bin");
    TSeverInfo list(path);
    // With the flag true, the list is the one given address under an empty name.
    FillSignInServerList(list, true, "192.0.2.7", 9900);
    EXPECT_EQ(entries(list), QStringList{"|192.0.2.7|9900"});
    FillSignInServerList(list, false, "192.0.2.7", 9900);
    EXPECT_EQ(list.Count, 2); // no file: built-in
    EXPECT_EQ(list.Names[0], QStringLiteral("服务器1"));
    writeBytes(path, ScrambleText(gbk::encode("0:h:9900")) + "\r\n");
    // Once the file exists it is used, and the address arguments play no part.
    FillSignInServerList(list, false, "", 0);
    EXPECT_EQ(entries(list), QStringList{"0|h|9900"});
}
