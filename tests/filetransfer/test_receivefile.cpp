// A received file with room set aside: what is written arrives whole across the larger
// writes, the byte count still decides the commit, and a dropped file leaves nothing.
#include "filetransfer/ReceiveFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace transfer;

namespace {

QByteArray pattern(int size, int offset)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 31 + offset);
    return bytes;
}

} // namespace

TEST(ReceiveFile, ReservedRoomKeepsEveryByteAndTheCountCheck)
{
    struct Case {
        const char* name;
        qint64 reserve;  // 0: no room set aside
        qint64 expected; // the count Commit checks
        bool whole;
    };
    // 70 blocks of 2048 bytes cross the 64 KiB write twice; the last block runs past a room
    // that is one block short.
    const qint64 size = 70 * 2048;
    const std::vector<Case> cases = {
        {"room for all", size, size, true},
        {"room one block short", size - 2048, size, true},
        {"no room", 0, size, true},
        {"fewer bytes than expected", size, size + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = dir.filePath("a.bin");
        TReceiveFile file(target);
        ASSERT_TRUE(file.Open());
        if (c.reserve > 0) {
            ASSERT_TRUE(file.Reserve(c.reserve));
            EXPECT_TRUE(file.Holds(c.reserve));
            EXPECT_FALSE(file.Holds(c.reserve + 1));
        }
        QByteArray sent;
        for (int i = 0; i < 70; ++i) {
            const QByteArray block = pattern(2048, i);
            ASSERT_TRUE(file.Write(block));
            sent += block;
        }
        EXPECT_EQ(file.Commit(c.expected), c.whole);
        QFile out(target);
        if (c.whole) {
            ASSERT_TRUE(out.open(QIODevice::ReadOnly));
            EXPECT_EQ(out.readAll(), sent);
        } else {
            EXPECT_FALSE(out.exists());
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), c.whole ? 1 : 0);
    }
}

TEST(ReceiveFile, DroppedReservedFileLeavesNothing)
{
    QTemporaryDir dir;
    {
        TReceiveFile file(dir.filePath("a.bin"));
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Reserve(1 << 20));
        ASSERT_TRUE(file.Write(pattern(100000, 1)));
        file.Drop();
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ReceiveFile, LargeFileSyncedBehindTheWritesCommitsWholeOrLeavesNothing)
{
    // Past two sync points: the syncs run behind the writes while the last bytes still come.
    const int blocks = int(2 * TReceiveFile::kSyncBehindBytes / 2048) + 70;
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "dropped");
        QTemporaryDir dir;
        const QString target = dir.filePath("a.bin");
        QByteArray sent;
        {
            TReceiveFile file(target);
            ASSERT_TRUE(file.Open());
            ASSERT_TRUE(file.Reserve(qint64(blocks) * 2048));
            for (int i = 0; i < blocks; ++i) {
                const QByteArray block = pattern(2048, i);
                ASSERT_TRUE(file.Write(block));
                sent += block;
            }
            if (commit) {
                EXPECT_TRUE(file.Commit(sent.size()));
            }
        } // a dropped file ends its syncs before it is removed
        QFile out(target);
        if (commit) {
            ASSERT_TRUE(out.open(QIODevice::ReadOnly));
            EXPECT_TRUE(out.readAll() == sent);
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), commit ? 1 : 0);
    }
}

// The folder of a file being received is held from Open to Commit: when it is moved aside or
// removed and a link to another folder takes its name meanwhile, the file is stored in the
// folder it was opened in, or not at all, and the other folder stays as it was.
TEST(ReceiveFile, AFolderSwappedForALinkMeanwhileIsNeverWrittenThrough)
{
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "folder removed" : "folder moved aside");
        QTemporaryDir dir;
        const QString folder = dir.filePath("in");
        const QString other = dir.filePath("other");
        ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(other));
        QFile old(other + "/a.bin");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();

        TReceiveFile file(folder + "/a.bin");
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write(pattern(5000, 3)));
        if (removed) {
            // Only the temporary file is in it; it goes with the folder.
            ASSERT_TRUE(QFile::remove(file.TemporaryPath()));
            ASSERT_TRUE(QDir().rmdir(folder));
        } else {
            ASSERT_TRUE(QDir().rename(folder, folder + ".aside"));
        }
        ASSERT_TRUE(QFile::link(other, folder));

        EXPECT_EQ(file.Commit(5000), !removed);
        QFile kept(other + "/a.bin");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("old"));
        EXPECT_EQ(QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"a.bin"});
        if (!removed) {
            QFile stored(folder + ".aside/a.bin");
            ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
            EXPECT_EQ(stored.readAll(), pattern(5000, 3));
        }
    }
}
