/*
 * Turns link texts from conversation windows into a LinkTarget and then carries it out.
 * ParseLinkClick recognizes the window's own link words, offline-file notices and a few URL
 * schemes. ParseMessageLink accepts only web and mail addresses from message text. The Dispatch
 * functions switch on the action and use the desktop opener, the chat request signals or the
 * nearest offline-file host. Whatever is not followed is logged, cut to 200 characters.
 */
#include "conversations/LinkDispatcher.h"

#include "conversations/TransferPanelOffline.h"
#include "core/WriteLog.h"
#include "platform/DesktopOpen.h"
#include "session/ChatRequests.h"

#include <QFileInfo>
#include <QUrl>
#include <QWidget>

namespace {

const QString OpenFileWord = QStringLiteral("打开文件");
const QString OpenFolderWord = QStringLiteral("打开文件夹");
const QString ReplyWord = QStringLiteral("回复");
const QString DownloadWord = QStringLiteral("下载");

} // namespace

LinkTarget ParseLinkClick(const QString& text)
{
    LinkTarget target;
    // The folder word has to be tested first, because it starts with the file word. Otherwise
    // "打开文件夹C:/x" would be read as the file "夹C:/x".
    if (text.startsWith(OpenFolderWord)) {
        const QString path = text.mid(OpenFolderWord.size());
        const QFileInfo info(path);
        // The note of a received file names the file: its folder opens.
        if (!path.isEmpty() && info.isAbsolute() && info.isDir())
            target = {LinkAction::OpenFolder, info.absoluteFilePath()};
        else if (!path.isEmpty() && info.isAbsolute() && info.isFile())
            target = {LinkAction::OpenFolder, info.absolutePath()};
        return target;
    }
    if (text.startsWith(OpenFileWord)) {
        const QString path = text.mid(OpenFileWord.size());
        const QFileInfo info(path);
        if (!path.isEmpty() && info.isAbsolute() && info.isFile())
            target = {LinkAction::OpenFile, info.absoluteFilePath()};
        return target;
    }
    if (text.startsWith(ReplyWord)) {
        const QString key = text.mid(ReplyWord.size());
        // The key must begin with '0' or '1' and carry at least one more character. That character
        // is the id used when the link is dispatched.
        if (key.size() >= 2 && (key.at(0) == u'0' || key.at(0) == u'1'))
            target = {LinkAction::Reply, key};
        return target;
    }
    // Any text ending in the download word becomes an offline-file request, with the whole text as
    // the argument.
    if (text.endsWith(DownloadWord))
        return {LinkAction::OfflineFile, text};
    // Strict parsing rejects malformed addresses, and the scheme is compared in lower case.
    const QUrl url(text, QUrl::StrictMode);
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("mailto"), QStringLiteral("ftp")};
    if (url.isValid() && schemes.contains(url.scheme().toLower()))
        target = {LinkAction::Url, url.toString()};
    return target;
}

LinkTarget ParseMessageLink(const QString& text)
{
    // Unlike ParseLinkClick, this trims the text, leaves out ftp, rejects local files, and
    // requires a host for every scheme except mailto.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("mailto")};
    if (url.isValid() && !url.isLocalFile() && schemes.contains(url.scheme().toLower()) &&
        (url.scheme().compare(QStringLiteral("mailto"), Qt::CaseInsensitive) == 0 || !url.host().isEmpty()))
        return {LinkAction::Url, url.toString()};
    return {};
}

bool DispatchMessageLink(const QString& text)
{
    const LinkTarget target = ParseMessageLink(text);
    if (target.action == LinkAction::Url)
        return desktop::Open(QUrl(target.argument));
    AppLog().Add(QStringLiteral("link of a message not followed: ") + text.left(200));
    return false;
}

bool DispatchLinkClick(const QString& text, QWidget* parent)
{
    const LinkTarget target = ParseLinkClick(text);
    switch (target.action) {
    case LinkAction::OpenFile:
    case LinkAction::OpenFolder:
        // The desktop's handler gets the path as one argument; no shell is involved.
        return desktop::Open(QUrl::fromLocalFile(target.argument), parent);
    case LinkAction::Url:
        return desktop::Open(QUrl(target.argument), parent);
    case LinkAction::Reply: {
        // The first character chooses the conversation kind. For example, "012345" opens the
        // friend talk "12345" and "112345" the meeting talk "12345".
        const QString id = target.argument.mid(1);
        if (target.argument.at(0) == u'0') {
            emit ChatRequests().openFriendTalk(id);
            return true;
        }
        if (target.argument.at(0) == u'1') {
            emit ChatRequests().openMeetingTalk(id);
            return true;
        }
        return false;
    }
    case LinkAction::OfflineFile:
        // The parent chain is walked upward, and the first widget that is a TOfflineFileHost
        // receives the request. The result is false when no ancestor is one.
        for (QWidget* w = parent; w; w = w->parentWidget())
            if (auto* host = dynamic_cast<TOfflineFileHost*>(w)) {
                host->StartOfflineReceive(target.argument);
                return true;
            }
        return false;
    case LinkAction::None:
        break;
    }
    // Only an action of None gets here, since every other case returns.
    AppLog().Add(QStringLiteral("link not followed: ") + text.left(200));
    return false;
}
