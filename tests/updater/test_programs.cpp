// The update and add-in programs themselves, run from a copy of the build's program folder
// (where the program file "update" lies beside everything they work on).
#include "UpdateTestSupport.h"
#include "platform/IniFile.h"

using namespace updatetest;

namespace {

// Writes a list in the INI layout the programs read: a Count under [list] and sections
// Item1..ItemN holding Src, Dst, Type and Downloaded. Each item must hold these four values in
// that order.
void writeList(const QString& path, const QList<QStringList>& items)
{
    TIniFile ini(path);
    ini.WriteInteger("list", "Count", static_cast<int>(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        const QString s = QStringLiteral("Item%1").arg(i + 1);
        ini.WriteString(s, "Src", items[i][0]);
        ini.WriteString(s, "Dst", items[i][1]);
        ini.WriteString(s, "Type", items[i][2]);
        ini.WriteString(s, "Downloaded", items[i][3]);
    }
}

void makeZip(const QString& path, const QString& name, const QString& text)
{
    ASSERT_TRUE(writeZip(path, {{name, 0644, text.toUtf8()}}));
}

} // namespace

TEST(UpdatePrograms, RunInACopyOfTheProgramFolder)
{
    QTemporaryDir web;
    HttpServer server(web.path());
    ASSERT_GT(server.port(), 0);
    ASSERT_TRUE(writeFile(web.filePath("notes.txt"), "new notes"));
    makeZip(web.filePath("pack.zip"), "sub/extra.txt", "extra");
    // The zip item has type 1. Its destination begins with update\\, the same name as the update
    // program file that lies beside it.
    writeList(web.filePath("files.ini"), {{"notes.txt", "notes.txt", "0", "0"},
                                          {"pack.zip", "update\\pack.zip", "1", "0"},
                                          {"extra.txt", "extra.txt", "0", "1"}});
    ASSERT_TRUE(writeFile(web.filePath("uc/addin/plug.bin"), "plug-in"));
    // The add-in program reads its list as files.asp under the base URL given in
    // TAVIMO_ADDIN_BASE_URL.
    writeList(web.filePath("uc/addin/files.asp"),
              {{"plug.bin", "Addins\\plug.bin", "0", "0"}, {"pack.zip", "Addins\\pack.zip", "1", "0"}});
    ASSERT_TRUE(writeFile(web.filePath("uc/addin/pack.zip"), readFile(web.filePath("pack.zip"))));

    const struct {
        const char* program;
        QStringList arguments;
        const char* message;
        QStringList installed; // "path=content"
    } cases[] = {
        {"update", {server.url("files.ini")}, "升级完成.", {"notes.txt=new notes", "extra.txt=extra"}},
        {"addin", {}, "下载完成.", {"Addins/plug.bin=plug-in"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        QTemporaryDir installation;
        QProcess copy;
        // Copying the folder's contents with -a keeps file modes, so the copied programs stay
        // executable.
        copy.start("cp", {"-a", QStringLiteral(TAVIMO_BIN_DIR) + "/.", installation.path()});
        ASSERT_TRUE(copy.waitForFinished(60000));
        ASSERT_EQ(copy.exitCode(), 0);
        const QString program = installation.filePath(c.program);
        const QByteArray shipped = readFile(program);

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removed so the program goes by its own folder rather than a home folder set in the test
        // process's environment.
        env.remove("TAVIMO_HOME");
        // Lets the programs create their windows with no display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TAVIMO_AUTO_START", "1");
        env.insert("TAVIMO_AUTO_ANSWER", "1");
        env.insert("TAVIMO_ADDIN_BASE_URL", server.url("uc/addin/"));
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(installation.path());
        run.start(program, c.arguments);
        ASSERT_TRUE(run.waitForFinished(120000));
        // The closing message is looked for in standard error, which is printed in full if the
        // message is missing.
        const QString errors = QString::fromUtf8(run.readAllStandardError());
        EXPECT_TRUE(errors.contains(QString::fromUtf8(c.message))) << errors.toStdString();
        for (const QString& file : c.installed)
            EXPECT_EQ(readFile(installation.filePath(file.section('=', 0, 0))), file.section('=', 1).toUtf8())
                << file.toStdString();
        // Because one destination begins with update\\, this catches a run that wrote over or
        // replaced the program file.
        EXPECT_EQ(readFile(program), shipped); // the program file is still the program
    }
}
