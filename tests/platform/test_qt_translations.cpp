// The standard dialogs speak Chinese: Qt's own translations are installed at start.
#include "platform/ui/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(QtTranslations, StandardButtonsAreChineseAndAMissingFileIsNamed)
{
    QTemporaryDir empty;
    QString missing;
    EXPECT_FALSE(qttranslations::InstallChinese(*qApp, empty.path(), &missing));
    EXPECT_TRUE(missing.endsWith(QStringLiteral("qtbase_zh_CN.qm"))) << missing.toStdString();

    ASSERT_TRUE(qttranslations::InstallChinese(*qApp, QString(), &missing)) << missing.toStdString();
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("打开"));
}

// A person whose desktop names no locale (or an English one) opens a file chooser: its columns,
// a folder's type, a file's size and the dates read Chinese, as the rest of the client.
TEST(QtTranslations, TheFileChooserShowsTypesSizesAndDatesInChinese)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("资料")));
    QFile file(folder.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    for (const char* locale : {"C", "en_US.UTF-8"}) {
        SCOPED_TRACE(locale);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/platform_file_chooser_probe"),
                    {folder.path()});
        ASSERT_TRUE(probe.waitForFinished(60000));
        const QStringList lines =
            QString::fromLocal8Bit(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("名称\t体积\t类型\t修改日期"));
        const QRegularExpression chineseDate(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2} \\d{1,2}:\\d{2}$"));
        for (const QString& line : lines.mid(1)) {
            const QStringList cells = line.split(u'\t');
            ASSERT_EQ(cells.size(), 4) << line.toStdString();
            EXPECT_TRUE(chineseDate.match(cells[3]).hasMatch()) << line.toStdString();
            if (cells[0] == QStringLiteral("资料"))
                EXPECT_EQ(cells[2], QStringLiteral("文件夹"));
            else
                EXPECT_EQ(cells[1], QStringLiteral("1 字节"));
        }
    }
}

} // namespace
