#include "core/u_XMLPost.h"

#include "core/WriteLog.h"
#include "platform/MainThread.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

namespace {

std::atomic<int> g_timeoutMs{XmlHttpPostDefaultTimeoutMs};

// The service may ask for credentials on the HTTP level; it is answered with a blank
// user name and password, which is all it ever expects there.
const QString BlankCredential = QStringLiteral(" ");

QString DecodeAnswer(const QByteArray& body, const QByteArray& contentType)
{
    // A byte-order mark decides; then the charset of the content type; then UTF-8.
    if (auto bom = QStringConverter::encodingForData(body)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(body);
    }
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        QByteArray name = contentType.mid(at + 8);
        const qsizetype end = name.indexOf(';');
        if (end >= 0)
            name.truncate(end);
        name = name.trimmed();
        if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2)
            name = name.mid(1, name.size() - 2);
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    return utf8.decode(body);
}

} // namespace

void SetXmlHttpPostTimeout(int ms)
{
    g_timeoutMs = ms > 0 ? ms : XmlHttpPostDefaultTimeoutMs;
}

int XmlHttpPostTimeout()
{
    return g_timeoutMs;
}

TXmlPostResult XmlHttpPostEx(const QString& address, const QString& xml, int timeoutMs)
{
    TXmlPostResult result;
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // Never log user information that an address might carry.
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    const auto fail = [&](const QString& why) {
        result.Ok = false;
        result.Text.clear();
        result.Error = why;
        AppLog().Add(QStringLiteral("web-conferencing request to %1 failed: %2").arg(shown, why));
        return result;
    };

    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return fail(QStringLiteral("invalid service address"));
    if (mainthread::ShuttingDown())
        return fail(QStringLiteral("the program is closing"));

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/html;charset=utf-8"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    bool askedOnce = false;
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired,
                     [&askedOnce](QNetworkReply*, QAuthenticator* auth) {
                         if (askedOnce)
                             return; // the blank credentials were refused: let it fail
                         askedOnce = true;
                         auth->setUser(BlankCredential);
                         auth->setPassword(BlankCredential);
                     });

    std::unique_ptr<QNetworkReply> reply(manager.post(request, xml.toUtf8()));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
        loop.quit();
    });
    limit.start(timeoutMs > 0 ? timeoutMs : XmlHttpPostTimeout());
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    limit.stop();

    result.HttpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timedOut) {
        result.TimedOut = true;
        return fail(QStringLiteral("no answer within %1 ms").arg(limit.interval()));
    }
    if (reply->error() != QNetworkReply::NoError && result.HttpStatus == 0)
        return fail(reply->errorString());
    if (result.HttpStatus < 200 || result.HttpStatus > 299)
        return fail(QStringLiteral("HTTP status %1").arg(result.HttpStatus));

    result.Text =
        DecodeAnswer(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    result.Ok = true;
    return result;
}

QString XmlHttpPost(const QString& address, const QString& xml)
{
    return XmlHttpPostEx(address, xml).Text;
}

QString XmlEscape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&apos;");
            break;
        default:
            out += c;
        }
    }
    return out;
}
