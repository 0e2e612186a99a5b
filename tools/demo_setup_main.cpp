// tavimo-demo-setup: prepares an installation folder for trying the client against a
// local communication server: the gateway in config/Im.ini and, optionally, a saved
// login that signs in by itself (with a filled address book and the account's multi-person
// chats of the demo company active lately), and the FTP store of offline files.
//
//   tavimo-demo-setup --gate HOST:PORT [--home DIR] [--account A --password P --company C]
//                     [--auto-login] [--ftp HOST:PORT --ftp-user U] [--window-left X]
//                     [--company-file FILE]
// The FTP password comes from the environment variable TAVIMO_FTP_PASSWORD; it is written
// enciphered into Addins/offlinesendfile, the settings file of offline files. --window-left
// puts the account's main window at X the first time (a second client beside the first).
// --company-file is the company the server serves (demo-company.json beside this program
// unless given): each of the account's multi-person chats there that had no line for the
// days the account's clean-up of quiet chats counts is given a colleague's line now.
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "filetransfer/OfflineFiles.h"
#include "platform/IniFile.h"
#include "session/UserSettings.h"
#include "session/UserSettingsLogin.h"
#include "tests/support/testserver/TsCompany.h"
#include "tools/demo_addressbook.h"
#include "tools/demo_chats.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // What the client's code tells the person (a damaged database of the account set aside) is
    // handed to the main thread's queue; this program has no event loop and no windows: it is
    // written to the terminal before the program ends.
    const auto tellPosted = qScopeGuard([] { QCoreApplication::sendPostedEvents(); });
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prepares a Tavimo UC installation folder for a local server."));
    parser.addHelpOption();
    const QCommandLineOption gate(QStringLiteral("gate"), QStringLiteral("Server address host:port."),
                                  QStringLiteral("host:port"));
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Installation folder."),
                                  QStringLiteral("dir"));
    const QCommandLineOption account(QStringLiteral("account"), QStringLiteral("Account to save."),
                                     QStringLiteral("name"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Password to save."),
                                      QStringLiteral("text"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Company code."),
                                     QStringLiteral("code"));
    const QCommandLineOption autoLogin(QStringLiteral("auto-login"), QStringLiteral("Sign in at start."));
    const QCommandLineOption ftp(QStringLiteral("ftp"), QStringLiteral("FTP store of offline files."),
                                 QStringLiteral("host:port"));
    const QCommandLineOption ftpUser(QStringLiteral("ftp-user"), QStringLiteral("FTP account."),
                                     QStringLiteral("name"));
    const QCommandLineOption windowLeft(QStringLiteral("window-left"),
                                        QStringLiteral("Left edge of the account's main window."),
                                        QStringLiteral("x"));
    const QCommandLineOption companyFile(QStringLiteral("company-file"),
                                         QStringLiteral("The company the server serves (JSON)."),
                                         QStringLiteral("file"));
    parser.addOptions(
        {gate, home, account, password, company, autoLogin, ftp, ftpUser, windowLeft, companyFile});
    parser.process(app);
    // Read before --home changes the current folder.
    const QString companyPath =
        parser.isSet(companyFile)
            ? QFileInfo(parser.value(companyFile)).absoluteFilePath()
            : QCoreApplication::applicationDirPath() + QStringLiteral("/demo-company.json");

    if (parser.isSet(home))
        qputenv("TAVIMO_HOME", parser.value(home).toUtf8());
    QString error;
    if (!InitAppFolders(&error)) {
        std::fprintf(stderr, "tavimo-demo-setup: %s\n", qPrintable(error));
        return 1;
    }
    const QStringList hostPort = parser.value(gate).split(u':');
    if (hostPort.size() != 2 || hostPort[1].toInt() <= 0) {
        std::fprintf(stderr, "tavimo-demo-setup: --gate needs host:port\n");
        return 2;
    }
    LoadGateSettings();
    CurrentAccount().Server.UseGate = true;
    CurrentAccount().Server.GateIp = hostPort[0];
    CurrentAccount().Server.GatePort = hostPort[1].toInt();
    SaveGateSettings();

    if (parser.isSet(ftp)) {
        const QStringList ftpHostPort = parser.value(ftp).split(u':');
        offline::TFtpSettings settings;
        settings.Host = ftpHostPort.value(0);
        settings.Port = ftpHostPort.value(1).toInt();
        settings.User = parser.value(ftpUser);
        settings.Password = qEnvironmentVariable("TAVIMO_FTP_PASSWORD");
        QFile file(AppPaths().AddinsDir + QStringLiteral("offlinesendfile"));
        if (!settings.IsValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(offline::MakeSettingsFile(settings, offline::OfflineKey())) < 0) {
            std::fprintf(stderr, "tavimo-demo-setup: cannot write the offline-file settings\n");
            return 1;
        }
    }

    if (parser.isSet(account)) {
        TLoginPanelState login;
        login.Account = parser.value(account);
        login.Password = parser.value(password);
        login.CompanyId = parser.value(company);
        login.SavePassword = !login.Password.isEmpty();
        login.AutoLogin = parser.isSet(autoLogin);
        if (!SaveLoginSettings(login)) {
            std::fprintf(stderr, "tavimo-demo-setup: cannot save the login of %s\n",
                         qPrintable(login.Account));
            return 1;
        }
        // Where the main window stands until the user moves it (a place already stored stays).
        const QString folder = AccountFolder(login.Account);
        if (parser.isSet(windowLeft) && !folder.isEmpty()) {
            TIniFile ini(usercfg::PathIn(folder));
            if (ini.ReadString(usercfg::Section, QStringLiteral("LastLeft"), QString()).isEmpty())
                ini.WriteInteger(usercfg::Section, QStringLiteral("LastLeft"),
                                 parser.value(windowLeft).toInt());
        }
        // The account's address book, so that the 通讯录 page is not empty.
        TQvDatabase db;
        db.Account = login.Account;
        QString dbError;
        if (!db.OpenUser(&dbError) || !SeedDemoAddressBook(db)) {
            std::fprintf(stderr, "tavimo-demo-setup: cannot fill the address book of %s\n",
                         qPrintable(login.Account));
            return 1;
        }
        if (!login.CompanyId.isEmpty() && (parser.isSet(companyFile) || QFile::exists(companyPath))) {
            QString companyError;
            std::optional<testserver::CompanyData> data =
                testserver::CompanyData::fromJsonFile(companyPath, &companyError);
            const testserver::Company* served = data ? data->findCompany(login.CompanyId) : nullptr;
            if (!served) {
                std::fprintf(stderr, "tavimo-demo-setup: no company %s in %s %s\n",
                             qPrintable(login.CompanyId), qPrintable(companyPath), qPrintable(companyError));
                return 1;
            }
            const int quietDays =
                ReadUserPreferences(TIniFile(usercfg::PathIn(folder)), AppPaths().TempDir).ClearSessionDay;
            if (LivenDemoChats(db, *served, login.Account, quietDays, QDateTime::currentDateTime()) < 0) {
                std::fprintf(stderr, "tavimo-demo-setup: cannot write the chat lines of %s\n",
                             qPrintable(login.Account));
                return 1;
            }
        }
    }
    return 0;
}
