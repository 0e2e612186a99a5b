#pragma once
// The account's preferences of User.cfg (section CurrentConfig) and its chat font, as
// values: the account (core/Account.h) holds them; session/UserSettings.h reads and writes them.
#include <QColor>
#include <QFont>
#include <QString>

namespace usercfg {

inline const QString DefaultAutoAnswerMsg = QStringLiteral("您好，我现在有事不在，一会儿再和您联系");
inline const QString DefaultSkinColor = QStringLiteral("蓝色");
constexpr int DefaultFontColor = 16711680; // blue, stored as 0x00BBGGRR

} // namespace usercfg

// Every preference of section CurrentConfig except RecentUser and the geometry, with its
// default. Field names are the key names.
struct TUserPreferences {
    bool EnableAutoChangeLeave = true;
    int AutoChangeLeaveMinute = 5;
    bool SaveTalkLog = true;
    bool SaveMeetingLog = true;
    bool EnalbeAutoAnswer = true;
    QString AutoAnswerMsg = usercfg::DefaultAutoAnswerMsg;
    bool EnableClearSession = true;
    int ClearSessionDay = 5;
    QString QuickKey = QStringLiteral("S");
    bool QuickKeyCtrl = true;
    bool QuickKeyAlt = true;
    bool QuickKeyShift = false;
    bool AutoOpenTalkOther = false;
    bool EnableDouDong = true;
    bool CtrlEnterSend = true;
    QString ScreenQuickKey = QStringLiteral("A");
    bool ScreenQuickKeyCtrl = true;
    bool ScreenQuickKeyAlt = true;
    bool ScreenQuickKeyShift = false;
    int EnalbeExit = 0;
    bool EnablePasueSendFile = true;
    QString DefaltFileSavePath; // empty in the file means the temp folder of the program
    QString BackUpDatabaseDir;
    bool AlertEnableSoundOnNewMsg = true;
    QString SoundFile;
    int FontColor = usercfg::DefaultFontColor;
    QString FontName = QStringLiteral("宋体");
    int FontSize = 9;
    QString FontStyle;
    QString CurrentSkinColor = usercfg::DefaultSkinColor;
};

// The chat windows' font.
struct TChatFont {
    int Color = usercfg::DefaultFontColor; // 0x00BBGGRR
    QString Name = QStringLiteral("宋体");
    int Size = 9;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;

    // The style text as the chat windows write it, e.g. "[fsBold,fsUnderline]".
    QString StyleText() const;
    QFont ToFont() const;
    QColor ToColor() const;
    static QColor ColorFromStored(int bgr);
    static int StoredFromColor(const QColor& color);
};
