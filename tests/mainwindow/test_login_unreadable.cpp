// A saved sign-in whose file was damaged after a first sign-in (config/Im.ini or the account's
// User.cfg replaced by binary noise or cut short): the next start's login panel says once that
// the saved sign-in could not be read, the file stays byte for byte as it was while the panel is
// used, and the sign-in the user then makes by hand is saved with the damaged bytes kept beside
// the file (".damaged"). A start without the files says nothing.
#include "mainwindow/w_main.h"
#include "platform/IniFile.h"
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
