// Files the program saves, on a full disk: each save fails and leaves the old file whole.
#include "conversations/FaceXml.h"
#include "core/SeverInfo.h"
#include "core/u_Utils.h"
#include "mainwindow/SettingsModel.h"
#include "session/UserSettingsLogin.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/SmallDisk.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty file look
// the same to the checks below.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SavedFiles, AFullDiskLeavesEachFileWhole)
{
    // The temporary file system is 256 × 1024 = 262,144 bytes. Where it cannot be mounted, the
    // test is skipped rather than failed.
    SmallDisk disk(256 * 1024);
    if (!disk.mounted())
        TAVIMO_SKIP_WITHOUT("tmpfs cannot be mounted here");
    // The config directory is pointed at the small disk so that the autostart entry is written
    // there too. The old value is put back at the end, and an empty one is treated as unset.
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", disk.path("config").toUtf8());

    // Each case names a file, gives the path to check and gives a save that returns whether it
    // succeeded. The lambdas capture disk by reference, so they are valid only inside this test.
    const struct {
        const char* name;
        QString path;
        std::function<bool()> save;
    } cases[] = {
        {"account list", disk.path("users.dat"),
         [&] {
             return SaveAccountList(disk.path("users.dat"), {"8001", "8002"});
         }},
        {"autostart entry", settings::AutostartEntryPath(),
         [] { return settings::SetAutostart(true, "/opt/tavimo/tavimouc", "/opt/tavimo"); }},
        {"server list", disk.path("server.bin"),
         [&] {
             TSeverInfo servers(disk.path("server.bin"));
             servers.Parse("主服务器:10.0.0.1:9903");
             return servers.SaveToFile();
         }},
        {"face list", disk.path("face.xml"),
         [&] {
             TFaceXml faces(disk.path("face.xml"));
             faces.Groups.append(TFaceGroup{"默认", {"a.gif", "b.gif"}});
             return faces.Save();
         }},
        {"text file", disk.path("notes.txt"),
         [&] { return WriteTextFile(disk.path("notes.txt"), "中文\r\nab"); }},
    };
    // The first round must succeed, so each file exists with content before the disk is filled.
    for (const auto& c : cases)
        ASSERT_TRUE(c.save()) << c.name; // written once while there is room
    // Fills the remaining space, so every save after this has no room.
    disk.fill();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = readAll(c.path);
        // The earlier save must have left content; this also catches a file that was never
        // written.
        ASSERT_FALSE(before.isEmpty());
        // A save on the full disk must report failure, and the bytes already on disk must stay
        // identical.
        EXPECT_FALSE(c.save());
        EXPECT_EQ(readAll(c.path), before);
    }
    if (oldXdg.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldXdg);
}
