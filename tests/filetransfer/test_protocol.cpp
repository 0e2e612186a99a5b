// Header bytes, tags, text helpers, the folder description and the synchroniser.
#include "filetransfer/FileXmlOperationUt.h"
#include "filetransfer/OfflineFiles.h"
#include "filetransfer/ULibFun.h"
#include "filetransfer/UMgrSync.h"
#include "filetransfer/UMgrTag.h"
#include "filetransfer/UProtocol.h"
#include "platform/HeldFolder.h"
#include "tests/support/fileserver/FsCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace transfer;

namespace {

// The same 16-byte key goes to the client codec and to the separate server codec in the test
// support code. Rc4 with it exposes the header in clear.
const QByteArray kKey = "0123456789abcdef";

// SetBody stores the prefix "10003" followed by the payload as one body, and records the prefix
// length (5). The body is therefore 17 bytes.
TTransPacket samplePacket()
{
    TTransPacket p;
    p.Header = FillHeader(QStringLiteral("8001"), QStringLiteral("10002"));
    p.Header.Sequence = 0x11223344;
    p.Header.Tag = 7;
    p.Header.Command = CmdFileRequest;
    p.Header.Flag = kFlagOk;
    p.Header.Marker = kMarker;
    SetBody(p, "10003", "\nname.txt\n5\n");
    return p;
}

} // namespace

// Both codecs are given the same field values; matching hex proves the byte layout agrees.
TEST(TransferHeader, GoldenBytesAgreeWithTheServersCodec)
{
    const TTransPacket p = samplePacket();
    const QByteArray wire = EncodePacket(p, kKey);
    ASSERT_EQ(wire.size(), kHeaderSize + p.Body.size());

    // The server's codec, written apart, builds the same bytes from the same fields.
    fileserver::FsPacket f;
    f.senderId = "8001";
    f.sequence = 0x11223344;
    f.tag = 7;
    f.command = 19;
    f.flag = 0xFF;
    f.account = "10002";
    f.marker = 0x25;
    f.prefixLength = 5;
    f.body = "10003\nname.txt\n5\n";
    EXPECT_EQ(wire.toHex(), fileserver::Encode(f, kKey).toHex());
    // Built in place, in storage that held a longer packet: the same bytes.
    QByteArray reused(3000, 'z');
    TTransHeader h = p.Header;
    ASSERT_TRUE(EncodePacketInto(h, kKey, "10003", "\nname.txt\n5\n", reused));
    EXPECT_EQ(reused.toHex(), wire.toHex());

    // In clear: lengths big-endian at 38 and 40, sequence little-endian at 10.
    QByteArray clear = wire.left(kHeaderSize);
    fileserver::Rc4(kKey, clear.data(), kHeaderSize);
    EXPECT_EQ(clear.mid(38, 4).toHex(), "00110005");
    EXPECT_EQ(clear.mid(10, 4).toHex(), "44332211");
    EXPECT_EQ(clear.left(10), QByteArray("8001").append(6, '\0'));

    // Decoding splits the body back into prefix and payload by the stored prefix length.
    TTransPacket back;
    ASSERT_TRUE(DecodePacket(wire, kKey, back));
    EXPECT_EQ(back.AccountText(), "10002");
    EXPECT_EQ(back.Header.Sequence, 0x11223344u);
    EXPECT_EQ(back.Prefix(), "10003");
    EXPECT_EQ(back.Payload(), "\nname.txt\n5\n");
}

// A 258-byte (0x0102) body shows as 01 02 at offset 38. An empty packet is 43 bytes in all.
TEST(TransferHeader, LengthsAndLimits)
{
    TTransPacket p = samplePacket();
    SetBody(p, {}, QByteArray(0x0102, 'x'));
    QByteArray clear = HeaderBytes(p.Header);
    EXPECT_EQ(clear.mid(38, 2).toHex(), "0102");

    SetBody(p, {}, {});
    EXPECT_EQ(EncodePacket(p, kKey).size(), 43);

    // One byte over kMaxBody gives an empty encoding. Through EncodePacketInto, the 5-byte prefix
    // plus kMaxBody - 4 payload bytes is also one over; the call fails and empties the buffer.
    SetBody(p, {}, QByteArray(kMaxBody + 1, 'x'));
    EXPECT_TRUE(EncodePacket(p, kKey).isEmpty()) << "a body over 2161 bytes does not fit";
    QByteArray reused(100, 'z');
    EXPECT_FALSE(EncodePacketInto(p.Header, kKey, "10003", QByteArray(kMaxBody - 4, 'x'), reused));
    EXPECT_TRUE(reused.isEmpty()) << "nothing of an earlier packet is left to be sent";

    // Headers announcing impossible lengths are refused before any body is read.
    struct Case {
        quint16 body, prefix;
        bool ok;
    } cases[] = {{2161, 0, true}, {2162, 0, false}, {10, 10, true}, {10, 11, false}, {0xFFFF, 0, false}};
    for (const Case& c : cases) {
        fileserver::FsPacket f;
        f.body = QByteArray(c.body, 'b');
        f.prefixLength = c.prefix;
        const QByteArray wire = fileserver::Encode(f, kKey);
        TTransHeader h;
        EXPECT_EQ(DecodeHeader(wire.constData(), kKey, h), c.ok) << c.body << "/" << c.prefix;
    }
    TTransPacket out;
    // 50 bytes are fewer than the 60 this packet needs (43 header + 17 body).
    EXPECT_FALSE(DecodePacket(EncodePacket(samplePacket(), kKey).left(50), kKey, out)) << "short datagram";
}

// Tags run 1 to 255 in turn, and a further request throws. A released tag is handed out next. A
// request in the kTagWait namespace then gives 8, one past the 7 just handed out in the other
// namespace.
TEST(TransferTags, HandedOutInTurnAndGivenBack)
{
    TTagManager tags;
    for (int i = 1; i <= 254; ++i)
        ASSERT_EQ(tags.GetValidTag(kTagTransfer), i);
    EXPECT_EQ(tags.GetValidTag(kTagTransfer), 255);
    EXPECT_THROW(tags.GetValidTag(kTagTransfer), std::runtime_error);
    tags.ReleaseTag(kTagTransfer, 7);
    EXPECT_EQ(tags.GetValidTag(kTagTransfer), 7);
    // The other namespace is its own list but shares the starting point.
    EXPECT_EQ(tags.GetValidTag(kTagWait), 8);
}

// SplitFields splits on ';' and keeps empty fields, including a trailing one. An empty input
// returns false and clears the list. PosEx is 1-based: searching "abcb" from position 3 finds "b"
// at 4, and an empty needle gives 0.
TEST(TransferText, SplitSizeAndBase64)
{
    QStringList l;
    EXPECT_TRUE(SplitFields("a;b;", l, 3));
    EXPECT_EQ(l, (QStringList{"a", "b", ""}));
    SplitFields("a;;b", l, 0);
    EXPECT_EQ(l, (QStringList{"a", "", "b"}));
    EXPECT_FALSE(SplitFields("", l, 0));
    EXPECT_TRUE(l.isEmpty());
    EXPECT_EQ(PosEx("b", "abcb", 3), 4);
    EXPECT_EQ(PosEx("", "abc", 1), 0);

    // 1536 bytes is 1.5 KB, shown with three decimals; 1048576 bytes shows as 1,024.000KB with a
    // thousands separator. IncludeBackslash appends '/' only when it is missing, and Base64Decode
    // skips the space.
    EXPECT_EQ(SizeText(1536, "KB"), "1.500KB");
    EXPECT_EQ(SizeText(1048576, "KB"), "1,024.000KB");
    EXPECT_EQ(IncludeBackslash("/recv"), "/recv/");
    EXPECT_EQ(IncludeBackslash("/recv/"), "/recv/");
    EXPECT_EQ(Base64Encode("abc"), "YWJj");
    EXPECT_EQ(Base64Decode("YW Jj"), "abc");

    // One rule for received file and folder names and offline file names: no control characters.
    for (const char* bad : {"", ".", "..", "../x", "/etc/x", "a\\b", "c:x", "a\tb", "a\nb", "x\x7f",
                            "\xc2\x85", " ", "   ", "\xe3\x80\x80", " .. ", ". "})
        EXPECT_FALSE(IsSafeName(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(IsSafeName("报告.doc"));
    EXPECT_TRUE(IsSafeName("年度 报告.doc"));
    // Nor characters that turn the text around them; right-to-left letters themselves are fine.
    for (const char16_t control : {u'\u202E', u'\u202D', u'\u202A', u'\u202B', u'\u202C', u'\u2066',
                                   u'\u2067', u'\u2068', u'\u2069', u'\u200E', u'\u200F', u'\u061C'})
        EXPECT_FALSE(IsSafeName(QStringLiteral("invoice") + QChar(control) + QStringLiteral("fdp.exe")))
            << int(control);
    EXPECT_TRUE(IsSafeName(QStringLiteral("עברית.txt")));
    EXPECT_EQ(offline::SafeLocalName("C:\\in\\a\rb.txt"), "");
}

// The tree has photos/sub/a.txt (5 bytes), an empty folder and a 0-byte file. The scan counts 2
// folders and 2 files, and lists each file as its path, a tab and its size.
TEST(FolderDescription, DescribesAndRebuildsTheTree)
{
    QTemporaryDir src, dst;
    const QString root = src.path() + "/photos/";
    QDir().mkpath(root + "sub");
    QDir().mkpath(root + "empty");
    QFile f(root + "sub/a.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.close();
    QFile zero(root + "zero.bin");
    ASSERT_TRUE(zero.open(QIODevice::WriteOnly));
    zero.close();

    TFhXmlOperation xml;
    xml.CreateDescription(root);
    QStringList list;
    xml.ScanFolder({}, root, list);
    EXPECT_EQ(xml.DirCount, 2);
    EXPECT_EQ(xml.FileCount, 2) << "empty files are described and sent too";
    list.sort();
    EXPECT_EQ(list, (QStringList{root + "sub/a.txt\t5", root + "zero.bin\t0"}));

    TFhXmlOperation reader;
    std::vector<TLocalFile> files;
    // Rebuilding under dst recreates photos/ with the empty folder. Each TLocalFile's Folder gives
    // back its Path from its Name.
    ASSERT_TRUE(reader.CreateLocalTree(dst.path() + "/", xml.AsText(), files));
    QStringList paths;
    for (const TLocalFile& file : files) {
        paths << file.Path;
        ASSERT_NE(file.Folder, nullptr) << file.Path.toStdString();
        EXPECT_EQ(file.Folder->FilePath(file.Name), file.Path);
    }
    paths.sort();
    EXPECT_EQ(paths, (QStringList{dst.path() + "/photos/sub/a.txt", dst.path() + "/photos/zero.bin"}));
    EXPECT_TRUE(QFileInfo(dst.path() + "/photos/empty").isDir());

    EXPECT_FALSE(reader.CreateLocalTree(dst.path() + "/", "not base64 xml", files));
}

// The cases use a root with "..", file or folder names with "..", '/', tab, CR or newline, and a
// DTD entity. Each description is refused, and the fresh target stays empty, so nothing is created
// before the refusal.
TEST(FolderDescription, HostileNamesCreateNothing)
{
    const char* hostile[] = {
        R"(<FilesInfo FilesInfo="/x/../" FileCount="1" DirCount="0"><File Name="a"/></FilesInfo>)",
        R"(<FilesInfo FilesInfo="/x/top/" FileCount="1" DirCount="0"><File Name="../a"/></FilesInfo>)",
        R"(<FilesInfo FilesInfo="/x/top/" FileCount="1" DirCount="1"><Dir Name=".."><File Name="a"/></Dir></FilesInfo>)",
        R"(<FilesInfo FilesInfo="/x/top/" FileCount="1" DirCount="0"><File Name="/etc/x"/></FilesInfo>)",
        R"(<FilesInfo FilesInfo="/x/top/" FileCount="1" DirCount="1"><Dir Name="a&#9;b"><File Name="a"/></Dir></FilesInfo>)",
        R"(<FilesInfo FilesInfo="/x/top/" FileCount="1" DirCount="0"><File Name="a&#13;.txt"/></FilesInfo>)",
        R"(<FilesInfo FilesInfo="/x/t&#10;op/" FileCount="1" DirCount="0"><File Name="a"/></FilesInfo>)",
        R"(<!DOCTYPE FilesInfo [<!ENTITY e "b">]><FilesInfo FilesInfo="/x/top/" FileCount="1" DirCount="0"><File Name="a&e;"/></FilesInfo>)",
    };
    for (const char* xml : hostile) {
        QTemporaryDir dst;
        TFhXmlOperation reader;
        std::vector<TLocalFile> files;
        EXPECT_FALSE(reader.CreateLocalTree(dst.path() + "/", Base64Encode(xml), files)) << xml;
        EXPECT_TRUE(QDir(dst.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot)) << xml;
    }
}

namespace {
// Each destruction bumps the shared counter, so the tests see when the synchroniser frees a
// payload.
struct Item : TSyncPayload {
    explicit Item(int v, int* counter) : value(v), freed(counter) {}
    ~Item() override { ++*freed; }
    int value;
    int* freed;
};
} // namespace

// The handler throws on item 2, so item 3 of the batch is never handled, yet all three items are
// freed.
TEST(Synchroniser, CapOrderAndExceptions)
{
    int freed = 0;
    std::vector<int> seen;
    TDataSynchronizer sync;
    sync.OnSyncData = [&](TSyncPayload& p, int) {
        seen.push_back(static_cast<Item&>(p).value);
        if (static_cast<Item&>(p).value == 2)
            throw std::runtime_error("handler failed");
    };
    for (int i = 1; i <= 3; ++i)
        sync.AddData(std::make_unique<Item>(i, &freed), 0);
    sync.Drain();
    EXPECT_EQ(seen, (std::vector<int>{1, 2})) << "a raising handler skips the rest of the batch";
    EXPECT_EQ(freed, 3);

    seen.clear();
    freed = 0;
    sync.OnSyncData = [&](TSyncPayload& p, int) { seen.push_back(static_cast<Item&>(p).value); };
    // The queue is filled to kMaxPending. One more plain add is refused and its item freed at
    // once. An add of type 3 with the last argument true still gets in, and is delivered last.
    for (int i = 0; i < TDataSynchronizer::kMaxPending; ++i)
        sync.AddData(std::make_unique<Item>(i, &freed), 0);
    EXPECT_FALSE(sync.AddData(std::make_unique<Item>(-1, &freed), 0));
    EXPECT_EQ(freed, 1) << "the 5001st is freed at once";
    EXPECT_TRUE(sync.AddData(std::make_unique<Item>(-2, &freed), 3, true))
        << "a status or finish is never dropped";
    sync.Drain();
    EXPECT_EQ(seen.size(), size_t(TDataSynchronizer::kMaxPending + 1));
    EXPECT_EQ(seen.back(), -2);
}

// Type 1 is made coalesced. The progress helper overwrites the pending type-1 item in place if
// there is one, and queues a new one otherwise.
TEST(Synchroniser, ProgressIsCoalescedNotDropped)
{
    int freed = 0;
    std::vector<int> seen;
    TDataSynchronizer sync;
    sync.SetCoalesced(1, 50);
    sync.OnSyncData = [&](TSyncPayload& p, int) { seen.push_back(static_cast<Item&>(p).value); };
    auto progress = [&](int v) {
        if (!sync.UpdatePending(1, [&](TSyncPayload& p) { static_cast<Item&>(p).value = v; }))
            sync.AddData(std::make_unique<Item>(v, &freed), 1);
        sync.Wakeup();
    };
    progress(1);
    sync.Drain();
    for (int v = 2; v <= 100; ++v)
        progress(v);
    // Right after the first delivery, the 99 updates have become one pending item holding 100.
    // qWaitFor runs the event loop until it arrives.
    sync.Drain(); // too soon after the last one: held back, not lost
    EXPECT_EQ(seen, std::vector<int>{1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 30000));
    EXPECT_EQ(seen.back(), 100) << "the newest value arrives";

    // A type-3 add forced in after a pending progress item does not overtake it: Drain delivers
    // 101 and then 7.
    sync.AddData(std::make_unique<Item>(101, &freed), 1);
    sync.AddData(std::make_unique<Item>(7, &freed), 3, true);
    sync.Drain();
    EXPECT_EQ(seen, (std::vector<int>{1, 100, 101, 7})) << "a later status flushes the progress in order";
}
