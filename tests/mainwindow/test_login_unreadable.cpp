// A saved sign-in whose file was damaged after a first sign-in (config/Im.ini or the account's
// User.cfg replaced by binary noise or cut short): the next start's login panel says once that
// the saved sign-in could not be read, the file stays byte for byte as it was while the panel is
// used, and the sign-in the user then makes by hand is saved with the damaged bytes kept beside
// the file (".damaged"). A start without the files says nothing.
// Files in the shapes Windows, editors and a crash leave them (line ends of any kind, the UTF-8
// mark, NUL bytes or ^Z after the text, lines of CR LF with one ended by a lone CR, LF lines
// appended to a file of CR alone) fill the panel as they were saved and sign in by themselves
// without a word; a file where a line cannot be read is told, and what it holds around that
// line is read.
#include "mainwindow/w_main.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "session/UserSettingsLogin.h"
#include "tests/support/FileBytes.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

const QString kNotice = QStringLiteral("保存的登录信息无法读取");

QStringList Notices(const QStringList& messages)
{
    return messages.filter(kNotice);
}

QComboBox* AccountBox(const clienttest::TMainSession& session)
{
    return session.form->findChild<QComboBox*>(QStringLiteral("ComboBox_userid"));
}

QString Field(const clienttest::TMainSession& session, const char* name)
{
    return session.form->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
}

} // namespace

TEST(LoginUnreadable, TheLoginPanelTellsOnceAndTheDamagedFileIsKept)
{
    struct Case {
        const char* name;
        const char* file;
        const char* cutInside; // the key the file is cut inside of; null: binary noise
    };
    const Case cases[] = {
        {"User.cfg, binary noise", "demo/User.cfg", nullptr},
        {"User.cfg, cut", "demo/User.cfg", "EnableSaveLocalPassword"},
        {"Im.ini, binary noise", "config/Im.ini", nullptr},
        {"Im.ini, cut", "config/Im.ini", "RecentUser"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCommServer server{DemoCompany()};
        ASSERT_TRUE(server.start());
        clienttest::TMainSession session;
        ASSERT_TRUE(session.Prepare(server.port()));
        const QString path = session.home.filePath(QString::fromLatin1(c.file));

        // The first start has no saved sign-in and says nothing; the password is saved.
        ASSERT_TRUE(session.OpenWindow());
        session.form->findChild<QCheckBox*>(QStringLiteral("RememberPass"))->setChecked(true);
        session.Login(QStringLiteral("demo"));
        ASSERT_TRUE(clienttest::WaitFor([&] { return session.form->MainUIEntered(); }, 15000))
            << server.dump().toStdString();
        EXPECT_EQ(Notices(session.messages), QStringList());
        session.SignOut();

        QByteArray damaged = testfiles::Noise(4096);
        if (c.cutInside) {
            const QByteArray saved = testfiles::Bytes(path);
            const qsizetype at = saved.indexOf(c.cutInside);
            ASSERT_GT(at, 0) << saved.toStdString();
            damaged = saved.left(at + 6);
        }
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged);
        }

        // The next start: told once, naming the file, however often the account is typed.
        session.messages.clear();
        ASSERT_TRUE(session.OpenWindow());
        ASSERT_EQ(Notices(session.messages).size(), 1) << session.messages.join(u'\n').toStdString();
        EXPECT_TRUE(Notices(session.messages).first().contains(QFileInfo(path).fileName()))
            << session.messages.join(u'\n').toStdString();
        EXPECT_TRUE(Field(session, "spSkinPasswordEdit1").isEmpty());
        for (const char* typed : {"", "de", "demo", "", "demo"})
            AccountBox(session)->setCurrentText(QString::fromLatin1(typed));
        EXPECT_EQ(Notices(session.messages).size(), 1) << session.messages.join(u'\n').toStdString();
        EXPECT_EQ(testfiles::Bytes(path), damaged);

        // Signed in by hand (after the gateway is set again where the noise took it): the
        // damaged bytes are kept beside the file, which now holds the new sign-in.
        if (!c.cutInside && path.endsWith(QStringLiteral("Im.ini")))
            clienttest::TMainSession::PointAt(server.port());
        session.Login(QStringLiteral("demo"));
        ASSERT_TRUE(clienttest::WaitFor([&] { return session.form->MainUIEntered(); }, 15000))
            << server.dump().toStdString();
        EXPECT_EQ(testfiles::Bytes(path + QStringLiteral(".damaged")), damaged);
        const TIniFile saved(path);
        EXPECT_FALSE(saved.Damaged());
        EXPECT_EQ(saved.ReadString(QStringLiteral("CurrentConfig"), QStringLiteral("RecentUser")),
                  QStringLiteral("demo"));
        session.SignOut();

        // Read again at the next start, without a word.
        session.messages.clear();
        ASSERT_TRUE(session.OpenWindow());
        EXPECT_EQ(AccountBox(session)->currentText(), QStringLiteral("demo"));
        EXPECT_EQ(Field(session, "Edit_compid"), QStringLiteral("8001"));
        EXPECT_EQ(Notices(session.messages), QStringList());
    }
}

TEST(LoginUnreadable, EverySavedKeyIsReadAndOnlyAnUnreadableLineIsTold)
{
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    const QString imIni = QStringLiteral("[CurrentConfig]\r\nRecentUser=demo\r\nUseGate=1\r\n"
                                         "GateIp=127.0.0.1\r\nGatePort=%1\r\n\r\n")
                              .arg(server.port());
    const QString userCfg = QStringLiteral("[demo]\r\nCompanyId=8001\r\nLocalPassword=\"%1\"\r\n"
                                           "EnableSaveLocalPassword=1\r\nEnableAutoLogin=1\r\n\r\n")
                                .arg(EncodeSavedPassword(QStringLiteral("123456")));
    struct Case {
        const char* name;
        std::function<QByteArray(const QString&)> shape; // the file's bytes from its text
        bool damaged;
    };
    const QByteArray nuls(512, '\0');
    const Case cases[] = {
        {"CR LF", [](const QString& t) { return gbk::encode(t); }, false},
        {"LF", [](const QString& t) { return gbk::encode(QString(t).replace("\r\n", "\n")); }, false},
        {"CR alone", [](const QString& t) { return gbk::encode(QString(t).replace("\r\n", "\r")); }, false},
        {"CR LF, the first line ended by a lone CR",
         [](const QString& t) { return gbk::encode(QString(t).replace(t.indexOf("\r\n"), 2, "\r")); }, false},
        {"LF lines appended to a file of CR alone",
         [](const QString& t) {
             const QStringList lines = t.split("\r\n");
             return gbk::encode(lines.mid(0, 2).join(u'\r') + u'\r' + lines.mid(2).join(u'\n'));
         },
         false},
        {"the UTF-8 mark", [](const QString& t) { return "\xEF\xBB\xBF" + t.toUtf8(); }, false},
        {"NUL bytes at the end", [&](const QString& t) { return gbk::encode(t) + nuls; }, false},
        {"^Z at the end", [](const QString& t) { return gbk::encode(t) + "\x1A"; }, false},
        {"a line of noise after the first key",
         [](const QString& t) {
             QByteArray bytes = gbk::encode(t);
             const qsizetype second = bytes.indexOf("\r\n", bytes.indexOf('=')) + 2;
             return bytes.insert(second, testfiles::Noise(48).replace('\n', ' ').replace('\r', ' ') + "\r\n");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clienttest::TMainSession session;
        ASSERT_TRUE(session.Prepare(server.port()));
        const QString imPath = session.home.filePath(QStringLiteral("config/Im.ini"));
        const QString cfgPath = session.home.filePath(QStringLiteral("demo/User.cfg"));
        ASSERT_TRUE(QDir().mkpath(session.home.filePath(QStringLiteral("demo"))));
        const QByteArray files[][2] = {
            {imPath.toUtf8(), c.shape(imIni)},
            {cfgPath.toUtf8(), c.shape(userCfg)},
            {session.home.filePath(QStringLiteral("config/Users.txt")).toUtf8(),
             c.damaged ? QByteArray("demo\r\n") : c.shape(QStringLiteral("demo\r\n"))}};
        for (const auto& [name, bytes] : files) {
            QFile file(QString::fromUtf8(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }

        ASSERT_TRUE(session.OpenWindow());
        EXPECT_EQ(Notices(session.messages).size(), c.damaged ? 2 : 0)
            << session.messages.join(u'\n').toStdString();
        EXPECT_EQ(AccountBox(session)->currentText(), QStringLiteral("demo"));
        EXPECT_EQ(Field(session, "Edit_compid"), QStringLiteral("8001"));
        EXPECT_EQ(Field(session, "spSkinPasswordEdit1"), QStringLiteral("123456"));
        EXPECT_TRUE(session.form->findChild<QCheckBox*>(QStringLiteral("RememberPass"))->isChecked());
        EXPECT_TRUE(
            session.form->findChild<QCheckBox*>(QStringLiteral("AutoLoginCheckRadioBox"))->isChecked());
        EXPECT_EQ(testfiles::Bytes(imPath), c.shape(imIni));
        EXPECT_EQ(testfiles::Bytes(cfgPath), c.shape(userCfg));

        // Signed in by itself as the panel was filled; a damaged file is kept beside the new one.
        EXPECT_TRUE(clienttest::WaitFor([&] { return session.form->MainUIEntered(); }, 15000))
            << server.dump().toStdString();
        EXPECT_EQ(Notices(session.messages).size(), c.damaged ? 2 : 0)
            << session.messages.join(u'\n').toStdString();
        for (const QString& path : {imPath, cfgPath})
            EXPECT_EQ(QFileInfo::exists(path + QStringLiteral(".damaged")), c.damaged) << path.toStdString();
        session.SignOut();
    }
}
