/*
 * Checks how a version resource and an optional oem.ini decide the program's branding.
 * LoadVersionInfo fills a TQvVerRec from a version resource and returns the dotted version text.
 * TResource::LoadOem reads oem.ini from a data folder, and ApplyBranding folds that result into
 * the record and returns the title. The OemIni fixture gives each test its own temporary data
 * folder, into which it writes the ini and pictures it needs.
 */
#include "core/u_Resource.h"
#include "platform/IniFile.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(VersionInfo, EmbeddedRecordAndMissingStringBlock)
{
    TQvVerRec record;
    // The running program's own resource must exist, and its string block supplies the product
    // name and build.
    const std::optional<TVersionResource> own = ProgramVersionResource();
    ASSERT_TRUE(own.has_value());
    const QString text = LoadVersionInfo(*own, record);
    EXPECT_EQ(record.ProductName, "Tavimo");
    EXPECT_EQ(record.Build, 57);
    // The program describes itself as 3.0.0.57.
    EXPECT_EQ(text, QStringLiteral("3.0.0.57"));
    EXPECT_EQ(record.Major, 3);

    // File version 3.0.0.57 without the string block: numbers only.
    TVersionResource bare;
    // FileVersion packs four 16-bit parts, highest first, so 3<<48 | 57 reads as parts 3, 0, 0,
    // 57.
    bare.FileVersion = (quint64(3) << 48) | 57;
    TQvVerRec empty;
    EXPECT_EQ(LoadVersionInfo(bare, empty), "3.0.0.57");
    EXPECT_EQ(empty.Major, 3);
    EXPECT_EQ(empty.Build, 57);
    EXPECT_TRUE(empty.ProductName.isEmpty());
    EXPECT_EQ(empty.ProductFamily, 0);

    TVersionResource odd;
    // The parts 1, 2, 3 and 4 are shifted into their 16-bit slots, giving 1.2.3.4.
    odd.FileVersion = (quint64(1) << 48) | (quint64(2) << 32) | (quint64(3) << 16) | 4;
    // Only the keys present in the block are written to the record. A ProductFamily that is not a
    // number resets the field to 0.
    odd.Strings080403A8 = QMap<QString, QString>{{"ProductFamily", "abc"}, {"HelpPage", "h"}};
    TQvVerRec r;
    r.ProductName = "kept";
    r.ProductFamily = 9;
    EXPECT_EQ(LoadVersionInfo(odd, r), "1.2.3.4");
    EXPECT_EQ(r.ProductFamily, 0);    // not a number
    EXPECT_EQ(r.ProductName, "kept"); // absent value leaves the field
    EXPECT_EQ(r.HelpPage, "h");
}

class OemIni : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString data() const { return dir.path() + "/data/"; }
    TIniFile ini() { return TIniFile(data() + "oem.ini"); }
    // Creates data/ under the temporary folder. data() hands LoadOem that path with a trailing
    // slash.
    void SetUp() override { QDir(dir.path()).mkpath("data"); }
};

TEST_F(OemIni, NoCompanyNameIgnoresEverything)
{
    TResource none;
    none.LoadOem(data()); // no file
    EXPECT_FALSE(none.OemMode);

    // Settings under 配置 without a 公司名称 are ignored: OEM stays off, the flags stay false, and
    // ApplyBranding keeps the product name with family 0.
    ini().WriteString(QStringLiteral("配置"), "mText_AppName", "Other");
    ini().WriteString(QStringLiteral("配置"), "EnableShow800", "0");
    TResource branding;
    branding.LoadOem(data());
    EXPECT_FALSE(branding.OemMode);
    EXPECT_TRUE(branding.mText_AppName.isEmpty());
    EXPECT_FALSE(branding.EnableShow800);
    TQvVerRec record;
    record.ProductName = "Tavimo";
    EXPECT_EQ(ApplyBranding(branding, record), "Tavimo");
    EXPECT_EQ(record.ProductFamily, 0);
}

TEST_F(OemIni, CompanyNameAloneTurnsOemOnWithDefaults)
{
    // The company name alone turns OEM on. Unset pictures fall back to the data folder path
    // itself, the three Enable flags default to true, and ApplyBranding sets family 1000.
    ini().WriteString(QStringLiteral("OEM基本信息"), QStringLiteral("公司名称"), QStringLiteral("某公司"));
    TResource branding;
    branding.LoadOem(data());
    EXPECT_TRUE(branding.OemMode);
    for (const QString* p :
         {&branding.mPic_ICO1, &branding.mPic_ICO4, &branding.mPic_MainDlg, &branding.mPic_OtherTalk})
        EXPECT_EQ(*p, data());
    EXPECT_TRUE(branding.EnableCopyRightUrl);
    EXPECT_TRUE(branding.EnableShowCopyRight);
    EXPECT_TRUE(branding.EnableShow800);
    QImage picture(2, 2, QImage::Format_RGB32);
    // LoadPicture fails when the path is a folder.
    EXPECT_FALSE(TResource::LoadPicture(picture, branding.mPic_ICO1)); // a folder is no picture

    TQvVerRec record;
    record.ProductName = "Tavimo";
    EXPECT_EQ(ApplyBranding(branding, record), "Tavimo"); // empty app name keeps the title
    EXPECT_EQ(record.ProductName, "Tavimo");
    EXPECT_EQ(record.ProductFamily, 1000);
}

TEST_F(OemIni, FullOemFileAndPictures)
{
    TIniFile f = ini();
    f.WriteString(QStringLiteral("OEM基本信息"), QStringLiteral("公司名称"), QStringLiteral("某公司"));
    f.WriteString(QStringLiteral("配置"), "mText_AppName", QStringLiteral("某通"));
    f.WriteString(QStringLiteral("配置"), "mText_AppHomepage", "http://example.invalid/");
    f.WriteString(QStringLiteral("配置"), "mPic_AboutDlg", "About.PNG");
    f.WriteString(QStringLiteral("配置"), "mPic_MainDlg", "broken.png");
    f.WriteString(QStringLiteral("配置"), "EnableShow800", "0");
    // Only the value 1 turns a flag on, so yes reads as off.
    f.WriteString(QStringLiteral("配置"), "EnableCopyRightUrl", "yes");
    QImage logo(6, 4, QImage::Format_RGB32);
    logo.fill(Qt::green);
    ASSERT_TRUE(logo.save(data() + "about.png", "PNG"));
    QFile broken(data() + "broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("garbage");
    broken.close();

    TResource branding;
    branding.LoadOem(data());
    EXPECT_EQ(branding.mText_AppName, QStringLiteral("某通"));
    EXPECT_EQ(branding.mText_AppHomepage, "http://example.invalid/");
    EXPECT_FALSE(branding.EnableShow800);
    EXPECT_FALSE(branding.EnableCopyRightUrl); // only "1" is on
    EXPECT_TRUE(branding.EnableShowCopyRight);

    QImage picture(1, 1, QImage::Format_RGB32);
    // About.PNG finds the about.png saved in lowercase.
    EXPECT_TRUE(TResource::LoadPicture(picture, branding.mPic_AboutDlg)); // name matched regardless of case
    EXPECT_EQ(picture.size(), QSize(6, 4));
    // A failed load leaves the image as it was, still 6 by 4.
    EXPECT_FALSE(TResource::LoadPicture(picture, branding.mPic_MainDlg));
    EXPECT_EQ(picture.size(), QSize(6, 4));
    EXPECT_FALSE(TResource::LoadPicture(picture, ""));

    TQvVerRec record;
    // A non-empty app name replaces the product name and is returned as the title.
    EXPECT_EQ(ApplyBranding(branding, record), QStringLiteral("某通"));
    EXPECT_EQ(record.ProductName, QStringLiteral("某通"));
    EXPECT_EQ(record.ProductFamily, 1000);
}
