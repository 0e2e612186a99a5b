#pragma once
// The rules of a sign-in that need no window: reading the login reply, the texts of
// refused logins and the account box's clean-up.
#include <QString>
#include <optional>

namespace signin {

// Texts of refused logins.
inline const QString NoSuchUserText = QStringLiteral("无此用户");
inline const QString WrongPasswordText = QStringLiteral("密码错误");
inline const QString InvalidUserText = QStringLiteral("无效用户");
inline const QString BusyText = QStringLiteral("系统繁忙");
inline const QString RestrictedText = QStringLiteral("登录受限");
inline const QString VersionRefusedText = QStringLiteral("不支持的客户端版本");
inline const QString UnspecifiedText = QStringLiteral("未指明的错误");
inline const QString NetworkFailureText = QStringLiteral("登录失败，请检查网络设置是否正确");

enum class TReplyKind { Success, Refused, Redirect, VersionRefused };

// The status of a login reply: the element 状态 reduced to its low 8 bits, 1 when the
// body has no "<状态>", nothing when the value is not a number (the reply is ignored).
std::optional<int> LoginReplyStatus(const QString& body);
TReplyKind ReplyKind(int status);
// The failure text of a refused status (1-6, 9-255); empty for 0, 7 and 8.
QString RefusalText(int status);
// host:port of a redirect; false when the text holds no usable port.
bool ParseRedirect(const QString& text, QString& host, int& port);
// The account as the box keeps it: trimmed and cut to 20 bytes of code page 936,
// never splitting a double-byte character.
QString CleanAccountText(const QString& text);
// The version of a picture file: the length of its Base64 form with a line break after
// every 76 characters; 0 when the file does not exist.
qint64 PictureVersion(const QString& path);

} // namespace signin
