// A file read ahead for a sender of small blocks: the blocks put together are the file,
// whatever the block size against the pieces read, and a file cut short under the sender
// gives a short block instead of bytes it no longer holds.
#include "filetransfer/SendFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace transfer;

namespace {

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 131 + i / 7);
    return bytes;
}

QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath("a.bin");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

TEST(SendFile, BlocksPutTogetherAreTheFile)
{
    struct Case {
        qsizetype block;
        qsizetype size;
    };
    const qsizetype piece = TSendFile::kPieceBytes;
    const std::vector<Case> cases = {
        {2048, 3 * piece},          // blocks fill the pieces exactly
        {1000, 3 * piece + 17},     // blocks straddle the pieces' ends
        {2048, 0},                  // nothing to read
        {piece + 5, 2 * piece + 9}, // more than a piece asked: at most a piece comes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << ", size " << c.size);
        QTemporaryDir dir;
        const QByteArray bytes = pattern(c.size);
        TSendFile file;
        ASSERT_TRUE(file.Open(writeFile(dir, bytes)));
        EXPECT_EQ(file.Size(), c.size);
        for (int pass = 0; pass < 2; ++pass) { // the second after a rewind
            QByteArray got;
            for (;;) {
                const QByteArrayView block = file.Take(c.block);
                EXPECT_LE(block.size(), qMin(c.block, piece));
                if (block.isEmpty())
                    break;
                got += block.toByteArray();
                file.Prefetch(c.block);
            }
            EXPECT_TRUE(got == bytes);
            ASSERT_TRUE(file.Rewind());
        }
    }
}

TEST(SendFile, FileCutShortGivesAShortBlock)
{
    QTemporaryDir dir;
    const QByteArray bytes = pattern(3 * TSendFile::kPieceBytes);
    const QString path = writeFile(dir, bytes);
    TSendFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_EQ(file.Take(2048).toByteArray(), bytes.left(2048)); // the first piece is held
    ASSERT_TRUE(QFile::resize(path, TSendFile::kPieceBytes + 100));
    QByteArray got = bytes.left(2048);
    qsizetype last = 0;
    for (QByteArrayView block = file.Take(2048); !block.isEmpty(); block = file.Take(2048)) {
        got += block.toByteArray();
        last = block.size();
    }
    EXPECT_EQ(last, 100);
    EXPECT_TRUE(got == bytes.left(TSendFile::kPieceBytes + 100));
}
