#pragma once
// Fixed message texts of the session layer and the mapping of a server's result number
// for an action onto the client's error code and a text to show.
#include <QString>

// Identifiers of the message texts (the program's string table).
namespace QvStatuCodes {
inline constexpr int SLoginActionName = 65084;        // "系统登录"
inline constexpr int SQueryAccountActionName = 65085; // "查询账户"
inline constexpr int SMassSendActionName = 65086;     // "群发短信"
inline constexpr int SCheckContentActionName = 65087; // "内容审核"
inline constexpr int SSwapUserInfoActionName = 65056; // "读取档案"
inline constexpr int SGatewayFault = 65057;
inline constexpr int SUnspecifiedError = 65058;
inline constexpr int SNoSuchUser = 65059;
inline constexpr int SWrongPassword = 65060;
inline constexpr int SInvalidUser = 65061;
inline constexpr int SSystemBusy = 65062;
inline constexpr int SLoginRestricted = 65063;
inline constexpr int SClientVersionRefused = 65064;
inline constexpr int SFeeNotEnough = 65065;
inline constexpr int SSendSmsSucceeded = 65066;
inline constexpr int SSmsTypeInvalid = 65067;
inline constexpr int SReceiverInvalid = 65068;
inline constexpr int SAccountStopped = 65069;
inline constexpr int SMobileBlocked = 65070;
inline constexpr int SUnicomBlocked = 65071;
inline constexpr int SContentIllegal = 65040;
inline constexpr int SReceiverBlacklisted = 65041;
inline constexpr int SCheckContentSucceeded = 65042;
inline constexpr int SSocks5ConnectFailed = 65043;

// Error codes of the client.
inline constexpr int ErrSuccess = 0;
inline constexpr int ErrFeeNotEnough = 7020;
inline constexpr int ErrSmsTypeInvalid = 7030;
inline constexpr int ErrReceiverInvalid = 7031;
inline constexpr int ErrAccountStopped = 7032;
inline constexpr int ErrMobileBlocked = 7033;
inline constexpr int ErrUnicomBlocked = 7034;
inline constexpr int ErrContentIllegal = 7035;
inline constexpr int ErrReceiverBlacklisted = 7036;
inline constexpr int ErrGatewayFault = 7037;
inline constexpr int ErrProxyConnect = 7104;
inline constexpr int ErrUnspecified = 7777;
} // namespace QvStatuCodes

// The message text with the given identifier; empty for an unknown identifier.
QString LoadQvString(int id);

// Maps a server result for an action onto an error code and a text. The text is emptied
// first. Action codes 2 and 6 use the mass-send table, 8 the content check, 1001-1003 are
// proxy failures; every other action gives 7777. For action 8 and a result other than 0
// or 1 the text stays empty and errorCode keeps the caller's value.
void GetActionResultText(int actionCode, int serverResult, int& errorCode, QString& text);

// The text of one failed number of a mass-send reply: the mass-send table applied to the
// low 8 bits of the reported result.
QString GetSendFailureText(int serverResult);

// The text the sign-in shows for a refused login status, taken in its low 8 bits: 1-6, 8
// and 9-255; empty for 0 (success) and 7 (redirect). Status 8 gets the description appended.
QString GetLoginStatusText(int status, const QString& description = QString());
