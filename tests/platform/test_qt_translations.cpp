// The standard dialogs speak Chinese: Qt's own translations are installed at start. (What the
// client's file chooser shows is tried in tests/mainwindow/test_file_chooser_locale.cpp.)
#include "platform/ui/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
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

} // namespace
