// A person opens a file chooser of the client (the 浏览 of the import windows) on a desktop that
// names no locale or an English one: its columns, a folder's and a file's type, a file's size and
// the dates read Chinese, as the rest of the client, while the programs it starts keep the user's
// own locale. The chooser is read in a program that starts as the client and links what it links
// (tests/mainwindow/client_file_chooser_probe).
#include "tests/support/client/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void Write(const QString& path, const QByteArray& bytes, QFile::Permissions extra = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (extra) {
        ASSERT_TRUE(file.setPermissions(file.permissions() | extra));
    }
}

TEST(ClientFileChooser, ShowsTypesSizesAndDatesInChineseWhateverTheUsersLocale)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("资料")));
    Write(folder.filePath(QStringLiteral("a.txt")), "x");
    Write(folder.filePath(QStringLiteral("名单.json")), "{\"a\": 1}\n");
    Write(folder.filePath(QStringLiteral("run")),
          "\x7f"
          "ELF\x02\x01\x01" +
              QByteArray(57, '\0'),
          QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    const QString path = QDir(folder.path()).canonicalPath();

    const struct {
        const char* name;
        const char* lang;
        const char* lcAll; // nullptr: unset
        const char* language;
    } desktops[] = {
        {"as the demo script starts it", "C.UTF-8", nullptr, nullptr},
        {"C everywhere", "C", "C", nullptr},
        {"English", "en_US.UTF-8", nullptr, "en_US:en"},
        {"English dates, German messages", "de_DE.UTF-8", "en_GB.UTF-8", nullptr},
    };
    const QRegularExpression chineseDate(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2} \\d{1,2}:\\d{2}$"));
    for (const auto& desktop : desktops) {
        SCOPED_TRACE(desktop.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LC_ALL", "LANG", "LANGUAGE", "LC_TIME", "LC_MESSAGES"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(desktop.lang));
        if (desktop.lcAll)
            env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(desktop.lcAll));
        if (desktop.language)
            env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(desktop.language));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/client_file_chooser_probe"),
                    {path, QStringLiteral("4")});
        ASSERT_TRUE(probe.waitForFinished(120000));
        const QStringList lines =
            QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 6) << lines.join(u'|').toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("名称\t体积\t类型\t修改日期"));
        EXPECT_EQ(lines[5], QString::fromLatin1(desktop.lcAll ? desktop.lcAll : "-"));
        QMap<QString, QStringList> rows;
        for (const QString& line : lines.mid(1, 4)) {
            const QStringList cells = line.split(u'\t');
            ASSERT_EQ(cells.size(), 4) << line.toStdString();
            EXPECT_TRUE(chineseDate.match(cells[3]).hasMatch()) << line.toStdString();
            rows[cells[0]] = cells;
        }
        EXPECT_EQ(rows[QStringLiteral("资料")].value(2), QStringLiteral("文件夹"));
        EXPECT_EQ(rows[QStringLiteral("a.txt")].value(1), QStringLiteral("1 字节"));
        EXPECT_EQ(rows[QStringLiteral("a.txt")].value(2), QStringLiteral("纯文本文档"));
        EXPECT_EQ(rows[QStringLiteral("名单.json")].value(2), QStringLiteral("JSON 文档"));
        EXPECT_EQ(rows[QStringLiteral("run")].value(2), QStringLiteral("可执行文件"));
    }
}

} // namespace
