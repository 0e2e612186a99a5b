/*
 * Builds the demo site's answer to one request. DemoWebPage routes by the request's path to a file
 * of the update folder, to the meeting-entry page that repeats two query values, to a few fixed
 * pages, or to a 404 page. Every page goes through Page, which escapes its texts and returns UTF-8
 * HTML; Missing reuses that page with status 404. UpdateFile resolves paths canonically so that it
 * returns only existing, readable files inside the folder.
 */
#include "tests/support/DemoWebSite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

namespace {

THttpStub::TAnswer Page(const QString& title, const QString& text)
{
    const QString html =
        QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>") +
        title.toHtmlEscaped() + QStringLiteral("</title></head><body><h2>") + title.toHtmlEscaped() +
        QStringLiteral("</h2><p>") + text.toHtmlEscaped() +
        QStringLiteral("</p><p>（演示网站：本页由演示服务器提供。）</p></body></html>");
    return {200, "text/html; charset=utf-8", html.toUtf8()};
}

THttpStub::TAnswer Missing()
{
    THttpStub::TAnswer answer = Page(QStringLiteral("找不到页面"), QStringLiteral("演示网站没有这个页面。"));
    answer.Status = 404;
    return answer;
}

// A file of the update folder; nothing outside it.
THttpStub::TAnswer UpdateFile(const QString& folder, const QString& relative)
{
    if (folder.isEmpty() || relative.isEmpty())
        return Missing();
    const QString root = QDir(folder).canonicalPath();
    // canonicalFilePath resolves ".." and links and is empty for a file that does not exist, so
    // "../x" fails the check below; the appended '/' stops a sibling folder such as "/srv/update2"
    // from matching the root "/srv/update".
    const QString path = QFileInfo(QDir(root).filePath(relative)).canonicalFilePath();
    if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + u'/'))
        return Missing();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Missing();
    return {200, "application/octet-stream", file.readAll()};
}

} // namespace

THttpStub::TAnswer DemoWebPage(const THttpStub::TRequest& request, const QString& updateFolder)
{
    // request.Path still holds the query, so QUrl separates the two before the path is compared.
    const QUrl url(QString::fromUtf8(request.Path));
    const QString path = url.path();
    if (path.startsWith(QStringLiteral("/update/")))
        return UpdateFile(updateFolder, path.mid(8));
    if (path == u"/joinmeeting.asp") {
        const QUrlQuery query(url);
        return Page(QStringLiteral("进入视频会议"),
                    QStringLiteral(
                        "会议号 %1，参加者 %2。演示服务没有真正的视频会议；在真实的部署中，这里打开会议室。")
                        .arg(query.queryItemValue(QStringLiteral("ConfID")),
                             query.queryItemValue(QStringLiteral("RealName"), QUrl::FullyDecoded)));
    }
    if (path == u"/video.asp")
        return Page(QStringLiteral("视频会议"), QStringLiteral("演示服务的视频会议页面。"));
    if (path == u"/feedback")
        return Page(QStringLiteral("意见反馈"), QStringLiteral("请把意见写给管理员。"));
    // This catches every other ".asp" path, so the specific pages must be tested before it.
    if (path == u"/" || path.endsWith(QStringLiteral(".asp")))
        return Page(QStringLiteral("办公助理"),
                    QStringLiteral("演示公司的办公页面 ") + path + QStringLiteral("。"));
    return Missing();
}
