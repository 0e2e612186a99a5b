/*
 * Keeps the running program's version record, OEM branding and title in function-local statics
 * that the accessors below share across the process. ProgramVersionResource builds a version
 * resource from build-time macros by packing four 16-bit parts into one 64-bit FileVersion.
 * LoadVersionInfo unpacks that value into a record and copies its string table. LoadBranding reads
 * oem.ini into the branding, and ApplyBranding then rewrites the shared record and derives the
 * title. Because LoadVersionInfo overwrites ProductName and ProductFamily whenever the strings are
 * present, version info should be loaded before LoadBranding, or the branding changes are lost.
 */
#include "core/u_Resource.h"

#include "core/u_VersionData.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <QImage>

namespace {
// Each static is built on its first call, so no other translation unit can see it before it is
// initialized.
TQvVerRec& versionInfo()
{
    static TQvVerRec record;
    return record;
}
TResource& branding()
{
    static TResource value;
    return value;
}
QString& appTitle()
{
    static QString title;
    return title;
}
} // namespace

const TQvVerRec& VersionInfo()
{
    return versionInfo();
}

void SetVersionInfo(const TQvVerRec& record)
{
    versionInfo() = record;
}

const TResource& Branding()
{
    return branding();
}

void SetBranding(const TResource& value)
{
    branding() = value;
}

const QString& AppTitle()
{
    return appTitle();
}

void LoadBranding(const QString& dataDir)
{
    branding().LoadOem(dataDir);
    // If LoadOem found no company name, OemMode keeps its previous value. With OemMode still
    // false, the title is ApplyBranding's default.
    appTitle() = ApplyBranding(branding(), versionInfo());
}

std::optional<TVersionResource> ProgramVersionResource()
{
    TVersionResource resource;
    resource.FileVersion = (quint64(TAVIMO_VERSION_MAJOR) << 48) | (quint64(TAVIMO_VERSION_MINOR) << 32) |
                           (quint64(TAVIMO_VERSION_RELEASE) << 16) | quint64(TAVIMO_VERSION_BUILD);
    QMap<QString, QString> strings;
    const auto put = [&strings](const char* name, const char* value) {
        strings.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    };
    put("ProductName", TAVIMO_PRODUCT_NAME);
    put("FileDescription", TAVIMO_FILE_DESCRIPTION);
    put("LegalCopyright", TAVIMO_LEGAL_COPYRIGHT);
    put("Homepage", TAVIMO_HOMEPAGE);
    put("HelpPage", TAVIMO_HELP_PAGE);
    put("ProviderPage", TAVIMO_PROVIDER_PAGE);
    put("RegisterPage", TAVIMO_REGISTER_PAGE);
    put("ProductFamily", TAVIMO_PRODUCT_FAMILY);
    put("PrivateBuild", TAVIMO_PRIVATE_BUILD);
    // Assigning the map always engages the optional, even when every value is empty.
    // LoadVersionInfo therefore copies every key.
    resource.Strings080403A8 = strings;
    return resource;
}

QString LoadVersionInfo(const TVersionResource& resource, TQvVerRec& record)
{
    // Reverses the packing: 0x0002000500000011 gives high 0x00020005 (Major 2, Minor 5) and low
    // 0x00000011 (Release 0, Build 17).
    const quint32 high = quint32(resource.FileVersion >> 32);
    const quint32 low = quint32(resource.FileVersion);
    record.Major = quint16(high >> 16);
    record.Minor = quint16(high);
    record.Release = quint16(low >> 16);
    record.Build = quint16(low);
    // Without a string table, only the four numeric parts change.
    if (resource.Strings080403A8) {
        const QMap<QString, QString>& s = *resource.Strings080403A8;
        const auto take = [&s](const char* name, QString& field) {
            const auto it = s.constFind(QString::fromLatin1(name));
            if (it != s.constEnd())
                field = *it;
        };
        take("ProductName", record.ProductName);
        take("FileDescription", record.FileDescription);
        take("LegalCopyright", record.LegalCopyright);
        take("Homepage", record.Homepage);
        take("HelpPage", record.HelpPage);
        take("ProviderPage", record.ProviderPage);
        take("RegisterPage", record.RegisterPage);
        const auto family = s.constFind(QStringLiteral("ProductFamily"));
        if (family != s.constEnd()) {
            bool ok = false;
            // " 12 " gives 12 and "abc" gives 0. A missing key leaves ProductFamily unchanged.
            const int n = family->trimmed().toInt(&ok);
            record.ProductFamily = ok ? n : 0;
        }
        take("PrivateBuild", record.PrivateBuild);
    }
    return QStringLiteral("%1.%2.%3.%4")
        .arg(record.Major)
        .arg(record.Minor)
        .arg(record.Release)
        .arg(record.Build);
}

QString LoadVersionInfo()
{
    const std::optional<TVersionResource> resource = ProgramVersionResource();
    if (!resource)
        return QStringLiteral("0.0.0.0");
    // Writes into the shared record that VersionInfo() returns.
    return LoadVersionInfo(*resource, versionInfo());
}

void TResource::LoadOem(const QString& dataDir)
{
    QString folder = dataDir;
    // "data" becomes "data/" so that the ini path is "data/oem.ini". An empty dataDir stays empty,
    // and the name is then plain "oem.ini".
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    const TIniFile ini(folder + QStringLiteral("oem.ini"));
    if (ini.ReadString(QStringLiteral("OEM基本信息"), QStringLiteral("公司名称")).isEmpty())
        return;
    OemMode = true;
    const QString section = QStringLiteral("配置");
    const auto picture = [&](const char* key) {
        const QString value = ini.ReadString(section, QString::fromLatin1(key));
        // An empty value leaves the bare folder, which names no picture file.
        return value.isEmpty() ? folder : programfolder::Resolve(folder + value);
    };
    const auto flag = [&](const char* key) {
        // The default "1" turns an absent key on. Only the exact text "1" counts as true, so " 1"
        // or "yes" give false.
        return ini.ReadString(section, QString::fromLatin1(key), QStringLiteral("1")) == u"1";
    };
    mPic_ICO1 = picture("mPic_ICO1");
    mPic_ICO2 = picture("mPic_ICO2");
    mPic_ICO3 = picture("mPic_ICO3");
    mPic_ICO4 = picture("mPic_ICO4");
    mPic_LogInDlg = picture("mPic_LogInDlg");
    mPic_MainMenu = picture("mPic_MainMenu");
    mPic_MainDlg = picture("mPic_MainDlg");
    mPic_AboutDlg = picture("mPic_AboutDlg");
    mPic_OtherTalk = picture("mPic_OtherTalk");
    mText_AppName = ini.ReadString(section, QStringLiteral("mText_AppName"));
    mText_AppHomepage = ini.ReadString(section, QStringLiteral("mText_AppHomepage"));
    EnableCopyRightUrl = flag("EnableCopyRightUrl");
    EnableShowCopyRight = flag("EnableShowCopyRight");
    EnableShow800 = flag("EnableShow800");
}

bool TResource::LoadPicture(QImage& picture, const QString& path)
{
    // isFile also rejects a directory, such as the bare folder that LoadOem stores for an empty
    // picture key.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QImage scratch;
    if (!scratch.load(path))
        return false;
    picture = scratch;
    return true;
}

QString ApplyBranding(const TResource& branding, TQvVerRec& record, const QString& defaultTitle)
{
    if (!branding.OemMode)
        return defaultTitle;
    record.ProductFamily = 1000;
    // ProductFamily has already been set to 1000 by this point. An empty name changes only that,
    // not ProductName or the title.
    if (branding.mText_AppName.isEmpty())
        return defaultTitle;
    record.ProductName = branding.mText_AppName;
    return branding.mText_AppName;
}
