// Saving files on a full disk: the old content stays whole and no temporary file is left.
#include "platform/IniFile.h"
#include "platform/SafeWrite.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a missing file compares like an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList namesIn(const QString& folder)
{
    // Hidden names are listed too, so the .filler file and any leftover temporary file show up.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(SafeWrite, AFullDiskLeavesTheOldFileWhole)
{
    // A 256 KiB tmpfs. It is filled below, so no save has room.
    SmallDisk disk(256 * 1024);
    if (!disk.mounted())
        TAVIMO_SKIP_WITHOUT("tmpfs cannot be mounted here");
    const QString path = disk.path("Im.ini");
    {
        TIniFile ini(path);
        ASSERT_TRUE(ini.WriteString("Setup", "LastUser", "8001"));
    }
    const QByteArray before = readAll(path);
    ASSERT_FALSE(before.isEmpty());
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath("face.png");
    // Written outside the small disk, so the copy source exists while that disk is full.
    ASSERT_TRUE(safewrite::WriteFile(source, QByteArray(20000, 'p')));
    disk.fill();

    // Each save tries to replace Im.ini in another way. The large file, at 300 KiB, would not fit
    // even on the empty disk.
    const struct {
        const char* name;
        std::function<bool()> save;
    } cases[] = {
        {"ini value", [&] { return TIniFile(path).WriteString("Setup", "LastUser", "8002"); }},
        {"whole file", [&] { return safewrite::WriteFile(path, QByteArray(100, 'x')); }},
        {"large file", [&] { return safewrite::WriteFile(path, QByteArray(300 * 1024, 'x')); }},
        {"copy", [&] { return safewrite::CopyFile(source, path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.save());
        EXPECT_EQ(readAll(path), before);
        // Only the filler and the old file remain: no failed save leaves a temporary file behind.
        EXPECT_EQ(namesIn(disk.path()), (QStringList{".filler", "Im.ini"}));
    }

    disk.empty();
    // Once room is freed, the same INI write succeeds and reads back.
    EXPECT_TRUE(TIniFile(path).WriteString("Setup", "LastUser", "8002"));
    EXPECT_EQ(TIniFile(path).ReadString("Setup", "LastUser"), "8002");
}

TEST(SafeWrite, WriterChecksTheSizeAndKeepsModeAndLinks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("User.cfg");
    ASSERT_TRUE(safewrite::WriteFile(path, "old"));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

    {
        TSafeFileWriter short_(path);
        ASSERT_TRUE(short_.Open());
        ASSERT_TRUE(short_.Write("new"));
        // Three bytes were written, but four were announced.
        EXPECT_FALSE(short_.Commit(4)); // fewer bytes than announced
        EXPECT_TRUE(short_.ErrorText().contains("3 of 4 bytes")) << short_.ErrorText().toStdString();
    }
    {
        TSafeFileWriter dropped(path);
        ASSERT_TRUE(dropped.Open());
        ASSERT_TRUE(dropped.Write("half"));
    } // never committed
    // Neither the failed commit nor the uncommitted writer changed the file or left a temporary
    // one.
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(namesIn(dir.path()), QStringList{"User.cfg"});

    ASSERT_TRUE(QFile::link(path, dir.filePath("link.cfg")));
    // Writing through the link keeps the link and changes the file it points to. The owner-only
    // mode set above survives.
    ASSERT_TRUE(safewrite::WriteFile(dir.filePath("link.cfg"), "new"));
    EXPECT_TRUE(QFileInfo(dir.filePath("link.cfg")).isSymLink());
    EXPECT_EQ(readAll(path), "new");
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);

    TSafeFileWriter program(dir.filePath("tool"));
    // 0755 in octal gives the owner execute permission, which is checked below.
    program.SetMode(0755);
    ASSERT_TRUE(program.Open() && program.Write("#!") && program.Commit(2));
    EXPECT_TRUE(QFileInfo(dir.filePath("tool")).isExecutable());
}
