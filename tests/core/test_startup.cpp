#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points the program folder at a fresh temporary tree for one test.
struct TempHome {
    QTemporaryDir dir;
    TempHome() { qputenv("TAVIMO_HOME", dir.path().toUtf8()); }
    ~TempHome()
    {
        qunsetenv("TAVIMO_HOME");
        QDir::setCurrent(QDir::tempPath());
    }
    QString path(const QString& rel) const { return dir.filePath(rel); }
};

QString programPath()
{
    return QStringLiteral(TAVIMO_BIN_DIR) + QStringLiteral("/tavimouc");
}

} // namespace

TEST(Startup, CreatesTheFiveFoldersAndEntersTheProgramFolder)
{
    TempHome home;
    QString error;
    ASSERT_TRUE(InitAppFolders(&error)) << error.toStdString();
    for (const char* folder : {"skins", "temp", "backup", "Addins", "config"})
        EXPECT_TRUE(QFileInfo(home.path(folder)).isDir()) << folder;
    EXPECT_FALSE(QFileInfo::exists(home.path("data"))); // data/ is shipped, never created
    EXPECT_EQ(QDir::currentPath() + u'/', AppPaths().ProgramDir);
    EXPECT_EQ(AppPaths().GlobalConfigPath, AppPaths().ProgramDir + "config/Im.ini");
    EXPECT_EQ(AppPaths().PhraseDbPath, AppPaths().ProgramDir + "data/data.mdb");
}

TEST(Startup, AFileInPlaceOfAFolderStopsTheStart)
{
    TempHome home;
    QFile blocker(home.path("temp"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(InitAppFolders(&error));
    EXPECT_TRUE(error.contains("temp"));
}

TEST(Startup, GateSettingsDefaultsAndOnlyOneMeansOn)
{
    TempHome home;
    ASSERT_TRUE(InitAppFolders());
    LoadGateSettings();
    EXPECT_FALSE(CurrentAccount().Server.UseGate);
    EXPECT_EQ(CurrentAccount().Server.GatePort, 9900);
    EXPECT_EQ(CurrentAccount().Server.ProxyClass, 0);
    TIniFile(AppPaths().GlobalConfigPath).WriteInteger("CurrentConfig", "UseGate", 2);
    LoadGateSettings();
    EXPECT_FALSE(CurrentAccount().Server.UseGate);
    CurrentAccount().Server.GateIp = QStringLiteral("网关.example");
    CurrentAccount().Server.UseGate = true;
    SaveGateSettings();
    LoadGateSettings();
    EXPECT_TRUE(CurrentAccount().Server.UseGate);
    EXPECT_EQ(CurrentAccount().Server.GateIp, QStringLiteral("网关.example"));
}

TEST(Startup, AccountNamesCannotLeaveTheProgramFolder)
{
    TempHome home;
    ASSERT_TRUE(InitAppFolders());
    EXPECT_EQ(AccountFolder(QStringLiteral("张三")), AppPaths().ProgramDir + QStringLiteral("张三/"));
    for (const QString& bad :
         {QString(), QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../x"), QStringLiteral("a/b"),
          QStringLiteral("a\\b"), QStringLiteral("c:x"), QStringLiteral("a") + QChar(0)})
        EXPECT_TRUE(AccountFolder(bad).isEmpty()) << bad.toStdString();
}

TEST(Startup, MissingSkinEndsTheProgramWithCodeOne)
{
    TempHome home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVIMO_HOME", home.dir.path());
    env.insert("TAVIMO_AUTO_ANSWER", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(programPath(), {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("改程序需要安装执行")));
}

TEST(Startup, DataModuleLoadsTheShippedSkinAndClosesChatWindowsFirst)
{
    TempHome home;
    ASSERT_TRUE(InitAppFolders());
    const QString shipped = QStringLiteral(TAVIMO_BIN_DIR) + QStringLiteral("/skins/蓝色");
    QDir().mkpath(home.path("skins/蓝色"));
    for (const QString& name : QDir(shipped).entryList(QDir::Files))
        QFile::copy(shipped + u'/' + name, home.path("skins/蓝色/") + name);

    TSkinMessage::SetResponder([](TMessageKind, const QString&) { return mrOk; });
    {
        TDataModule1 module;
        ASSERT_TRUE(module.DataModuleCreate());
        EXPECT_TRUE(module.spSkinData1.IsLoaded());
        EXPECT_EQ(module.spSkinData1.Name(), QStringLiteral("蓝色"));

        struct ChatWindow : QObject {
            QStringList* log;
            explicit ChatWindow(QStringList* l) : log(l) {}
            bool event(QEvent* e) override
            {
                return DispatchWindowMessage(e,
                                             [this](TWindowMessageEvent& m) {
                                                 if (m.message() == WM_CLOSE)
                                                     *log << objectName();
                                                 return true;
                                             }) ||
                       QObject::event(e);
            }
        };
        QStringList closed;
        ChatWindow first(&closed), second(&closed);
        first.setObjectName("first");
        second.setObjectName("second");
        module.TalkWindowHandles.Add(HandleOf(&first));
        module.TalkWindowHandles.Add(HandleOf(&second));
        module.DataModuleDestroy();
        EXPECT_EQ(closed, (QStringList{"second", "first"}));
        EXPECT_EQ(module.TalkWindowHandles.Count(), 0);
    }
    TSkinMessage::SetResponder(nullptr);
}
