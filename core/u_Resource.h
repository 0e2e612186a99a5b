#pragma once
// Which program is running and how it is dressed: the version record VersionInfo()
// (from the version resource embedded at build time) and the OEM branding Branding()
// (from data/oem.ini). Both are set at start-up and read-only after.
#include <QMap>
#include <QString>
#include <optional>

class QImage;

struct TQvVerRec {
    quint16 Major = 0;
    quint16 Minor = 0;
    quint16 Release = 0;
    quint16 Build = 0;
    qint32 ProductFamily = 0;
    QString PrivateBuild;
    QString ProductName;
    QString FileDescription;
    QString LegalCopyright;
    QString Homepage;
    QString ProviderPage;
    QString RegisterPage;
    QString HelpPage;
};

// A version resource: the 64-bit file version and the string table of language 0804,
// code page 936 (block "080403A8"), when the resource has one.
struct TVersionResource {
    quint64 FileVersion = 0;
    std::optional<QMap<QString, QString>> Strings080403A8;
};

// The resource of this program, embedded at build time.
std::optional<TVersionResource> ProgramVersionResource();

// Fills the record from a resource; a string value that is absent leaves its field
// unchanged. Returns "Major.Minor.Release.Build".
QString LoadVersionInfo(const TVersionResource& resource, TQvVerRec& record);
// Fills VersionInfo from the program's own resource; without one nothing is filled
// and the text is "0.0.0.0".
QString LoadVersionInfo();

// The running program's version record (set at start-up).
const TQvVerRec& VersionInfo();
void SetVersionInfo(const TQvVerRec& record);

class TResource {
public:
    bool OemMode = false;
    QString mPic_ICO1;
    QString mPic_ICO2;
    QString mPic_ICO3;
    QString mPic_ICO4;
    QString mPic_LogInDlg;
    QString mPic_MainMenu;
    QString mPic_MainDlg;
    QString mPic_AboutDlg;
    QString mPic_OtherTalk;
    QString mText_AppName;
    QString mText_AppHomepage;
    bool EnableCopyRightUrl = false;
    bool EnableShowCopyRight = false;
    bool EnableShow800 = false;

    // Reads dataDir + "oem.ini". Without a company name (section OEM基本信息, key
    // 公司名称) nothing changes. Picture paths are dataDir + the value.
    void LoadOem(const QString& dataDir);
    // Loads the file into picture when the path is not empty, the file exists and it
    // reads as a picture; a broken file leaves picture unchanged.
    static bool LoadPicture(QImage& picture, const QString& path);
};

// The running program's OEM branding (set at start-up).
const TResource& Branding();
void SetBranding(const TResource& branding);

// The program's title (ApplyBranding's answer, set by LoadBranding); empty before. Only the
// main window carries it: every other window shows its own caption alone, so a small box's
// title is not pushed out of its title bar by the program's name.
const QString& AppTitle();

// What the start-up does with the branding in dataDir: reads it (Branding()), applies it to
// the version record (VersionInfo()) and sets the program's title (AppTitle()).
void LoadBranding(const QString& dataDir);

// Applies OEM branding to the version record as the start-up does: in OEM mode the
// product name becomes mText_AppName (when not empty) and ProductFamily 1000.
// Returns the application title: mText_AppName in OEM mode when not empty, else
// defaultTitle.
QString ApplyBranding(const TResource& branding, TQvVerRec& record,
                      const QString& defaultTitle = QStringLiteral("Tavimo"));
