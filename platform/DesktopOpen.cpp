/*
 * Checks an address or program path before handing it to the desktop, and reports every refusal or
 * failure in a warning box. Open runs Refusal first, then QDesktopServices::openUrl, and names the
 * missing handler when that call fails. StartProgram checks that the path is an executable file
 * before starting it detached in its own folder. Shown supplies the name that the message uses for
 * what could not be opened.
 */
#include "platform/DesktopOpen.h"

#include "platform/MessageBox.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

void Report(QWidget* parent, const QString& what, const QString& reason)
{
    TSkinMessage::Show(parent, QStringLiteral("无法打开") + what + QStringLiteral("：") + reason,
                       TMessageKind::Warning);
}

QString Shown(const QUrl& url, const QString& what)
{
    if (!what.isEmpty())
        return what;
    // The address is padded with spaces because it sits between words in the message; non-local
    // addresses are cut to 200 characters.
    return QStringLiteral(" ") + (url.isLocalFile() ? url.toLocalFile() : url.toString().left(200)) +
           QStringLiteral(" ");
}

} // namespace

namespace desktop {

QString Refusal(const QUrl& url, int kinds)
{
    if (url.isEmpty())
        return QStringLiteral("没有设置它的地址。");
    if (!url.isValid())
        return QStringLiteral("地址无效。");
    const QString scheme = url.scheme().toLower();
    // Local files are recognised first, whatever their scheme. Unknown schemes get 0, which no
    // mask matches, so they are always refused. For example, an http address with kinds Mail gives
    // Web & Mail = 0 and is refused.
    const int kind = url.isLocalFile()                         ? Local
                     : scheme == u"mailto"                     ? Mail
                     : scheme == u"ftp"                        ? Ftp
                     : scheme == u"http" || scheme == u"https" ? Web
                                                               : 0;
    if (!(kind & kinds))
        return QStringLiteral("不是可以打开的网页或邮件地址（") + url.toString().left(200) +
               QStringLiteral("）。");
    // Any existing path passes, folders included; a path that does not exist is refused.
    if (kind == Local)
        return QFileInfo::exists(url.toLocalFile()) ? QString() : QStringLiteral("文件不存在。");
    if (kind == Mail)
        return {};
    // Only ftp and web addresses reach this check, and both need a host.
    return url.host().isEmpty() ? QStringLiteral("地址中没有服务器。") : QString();
}

bool Open(const QUrl& url, QWidget* parent, const QString& what, int kinds)
{
    if (const QString refusal = Refusal(url, kinds); !refusal.isEmpty()) {
        Report(parent, Shown(url, what), refusal);
        return false;
    }
    if (QDesktopServices::openUrl(url))
        return true;
    const QString scheme = url.scheme().toLower();
    // ftp addresses fall into the browser wording.
    const QString handler = url.isLocalFile()     ? QStringLiteral("打开这类文件的程序")
                            : scheme == u"mailto" ? QStringLiteral("邮件程序")
                                                  : QStringLiteral("网页浏览器");
    Report(parent, Shown(url, what),
           QStringLiteral("桌面没有可用的") + handler + QStringLiteral("（请安装一个，或设为默认程序）。"));
    return false;
}

bool StartProgram(const QString& path, QWidget* parent, const QString& what)
{
    const QFileInfo info(path);
    const QString shown = what.isEmpty() ? QStringLiteral(" ") + path : what;
    if (!info.isFile() || !info.isExecutable()) {
        Report(parent, shown, QStringLiteral("程序 ") + path + QStringLiteral(" 不存在。"));
        return false;
    }
    // Started with no arguments, with its working folder set to the program's own folder.
    if (QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath()))
        return true;
    Report(parent, shown, QStringLiteral("程序 ") + path + QStringLiteral(" 无法启动。"));
    return false;
}

} // namespace desktop
