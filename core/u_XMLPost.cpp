/*
 * Posts XML text over HTTP and hands back the decoded answer. XmlHttpPostAsync creates a
 * self-deleting TXmlPostJob. The job checks the address, posts the text as UTF-8, arms a
 * single-shot time limit and watches the answer's size. Whichever comes first (the reply
 * finishing, the time limit aborting it or the size bound aborting it), finished() builds one
 * TXmlPostResult and deliver() hands it to the callback. XmlHttpPostEx waits for that callback in
 * a local event loop. Two process-wide atomics hold the default time limit and the size bound, and
 * both are read when a job starts, so setting them affects only later requests.
 */
#include "core/u_XMLPost.h"

#include "core/WriteLog.h"
#include "core/XmlBounds.h"
#include "platform/MainThread.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <memory>

namespace {

std::atomic<int> g_timeoutMs{XmlHttpPostDefaultTimeoutMs};
std::atomic<qint64> g_maxBytes{xmlbounds::MaxChars};

// The service may ask for credentials on the HTTP level; it is answered with a blank
// user name and password, which is all it ever expects there.
const QString BlankCredential = QStringLiteral(" ");

// Example: for 'text/xml; charset="gb2312"; x=1', the text after "charset=" is cut at ';', trimmed
// and unquoted to gb2312. An unknown charset name gives an invalid decoder and falls through to
// UTF-8.
QString DecodeAnswer(const QByteArray& body, const QByteArray& contentType)
{
    // A byte-order mark decides; then the charset of the content type; then UTF-8.
    if (auto bom = QStringConverter::encodingForData(body)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(body);
    }
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        // The index found in the lowercased copy is applied to the original, which has the same
        // length; the original case of the name is kept.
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
    // A value of 0 or less restores the default.
    g_timeoutMs = ms > 0 ? ms : XmlHttpPostDefaultTimeoutMs;
}

int XmlHttpPostTimeout()
{
    return g_timeoutMs;
}

qint64 XmlHttpPostMaxBytes()
{
    return g_maxBytes;
}

void SetXmlHttpPostMaxBytes(qint64 bytes)
{
    // A value of 0 or less restores the bound from XmlBounds.h.
    g_maxBytes = bytes > 0 ? bytes : xmlbounds::MaxChars;
}

namespace {

// One request on its way: owns its manager, reply and time limit, and frees itself after
// handing over the result.
class TXmlPostJob : public QObject {
public:
    // m_hasContext records whether a context was given at all, so a context that has since been
    // destroyed (m_context turned null) can be told apart from no context.
    TXmlPostJob(QObject* context, TXmlPostDone done)
        : m_context(context), m_hasContext(context != nullptr), m_done(std::move(done))
    {
    }

    void Start(const QString& address, const QString& xml, int timeoutMs)
    {
        // Both failure paths below go through failLater, so the callback never runs inside
        // XmlHttpPostAsync, even for a bad address.
        const QUrl url(address.trimmed(), QUrl::StrictMode);
        // Never log user information that an address might carry.
        m_shown = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
            return failLater(QStringLiteral("invalid service address"));
        if (mainthread::ShuttingDown())
            return failLater(QStringLiteral("the program is closing"));

        // The manager is a child of the job, so it is freed together with the job after deliver().
        m_manager = new QNetworkAccessManager(this);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/html;charset=utf-8"));
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        connect(m_manager, &QNetworkAccessManager::authenticationRequired, this,
                [this](QNetworkReply*, QAuthenticator* auth) {
                    // Only the first request is answered; a second request for credentials is left
                    // unanswered.
                    if (m_askedOnce)
                        return; // the blank credentials were refused: let it fail
                    m_askedOnce = true;
                    auth->setUser(BlankCredential);
                    auth->setPassword(BlankCredential);
                });
        m_reply = m_manager->post(request, xml.toUtf8());
        m_limit.setSingleShot(true);
        // The limit used here is also the one named in the timeout message.
        m_limitMs = timeoutMs > 0 ? timeoutMs : XmlHttpPostTimeout();
        connect(&m_limit, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            // Setting m_timedOut before abort() matters, because finished() checks it before
            // looking at the reply's error.
            m_reply->abort(); // finishes the reply
        });
        connect(m_reply, &QNetworkReply::finished, this, [this] { finished(); });
        // The answer's size is checked as it arrives: the stated length first, then the bytes
        // held. Progress is not reported for every transfer encoding (a chunked body may
        // come without it), so the bytes are counted on every arrival as well, and the
        // reply buffers no more than one byte past the bound.
        m_maxBytes = XmlHttpPostMaxBytes();
        // One byte past the bound, so an over-long body can be seen. Example: with a bound of
        // 1000, up to 1001 bytes are buffered, readyRead sees 1001, and checkSize aborts the
        // reply.
        m_reply->setReadBufferSize(m_maxBytes + 1);
        connect(m_reply, &QNetworkReply::downloadProgress, this,
                [this](qint64 received, qint64 total) { checkSize(std::max(received, total)); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { checkSize(m_reply->bytesAvailable()); });
        m_limit.start(m_limitMs);
    }

private:
    void checkSize(qint64 bytes)
    {
        // m_tooLarge makes sure abort() is called at most once, however many progress and
        // readyRead signals follow.
        if (m_tooLarge || bytes <= m_maxBytes)
            return;
        m_tooLarge = true;
        m_reply->abort(); // finishes the reply
    }

    void failLater(const QString& why)
    {
        // Runs on a later pass of the event loop. On these paths no reply exists, so the result
        // carries status 0 and TimedOut false.
        QTimer::singleShot(0, this, [this, why] { deliver(fail(why)); });
    }

    TXmlPostResult fail(const QString& why)
    {
        TXmlPostResult result;
        result.Error = why;
        result.HttpStatus = m_status;
        result.TimedOut = m_timedOut;
        // m_shown has the user information and the query removed, so neither ever reaches the log.
        AppLog().Add(QStringLiteral("web-conferencing request to %1 failed: %2").arg(m_shown, why));
        return result;
    }

    void finished()
    {
        m_limit.stop();
        // The status is read first so that every failure result carries it, including a time-limit
        // or size failure.
        m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (m_timedOut)
            return deliver(fail(QStringLiteral("no answer within %1 ms").arg(m_limitMs)));
        if (m_tooLarge)
            return deliver(fail(QStringLiteral("the answer is larger than %1 bytes").arg(m_maxBytes)));
        // An error with status 0 means no HTTP answer came at all. An error that does come with a
        // status is reported below as that status, for example "HTTP status 404".
        if (m_reply->error() != QNetworkReply::NoError && m_status == 0)
            return deliver(fail(m_reply->errorString()));
        if (m_status < 200 || m_status > 299)
            return deliver(fail(QStringLiteral("HTTP status %1").arg(m_status)));
        TXmlPostResult result;
        result.HttpStatus = m_status;
        result.Text = DecodeAnswer(m_reply->readAll(),
                                   m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
        result.Ok = true;
        deliver(result);
    }

    void deliver(const TXmlPostResult& result)
    {
        // Deletion waits for the event loop, so the object is still alive while the callback runs.
        // The callback is skipped when a context was given and has since been destroyed.
        deleteLater();
        if (m_done && (!m_hasContext || m_context))
            m_done(result);
    }

    QPointer<QObject> m_context;
    bool m_hasContext = false;
    TXmlPostDone m_done;
    QString m_shown;
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    QTimer m_limit;
    int m_limitMs = 0;
    qint64 m_maxBytes = 0;
    int m_status = 0;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    bool m_askedOnce = false;
};

} // namespace

void XmlHttpPostAsync(const QString& address, const QString& xml, QObject* context, TXmlPostDone done,
                      int timeoutMs)
{
    // The job has no parent; it frees itself in deliver().
    auto* job = new TXmlPostJob(context, std::move(done));
    job->Start(address, xml, timeoutMs);
}

TXmlPostResult XmlHttpPostEx(const QString& address, const QString& xml, int timeoutMs)
{
    TXmlPostResult result;
    bool done = false;
    // The loop doubles as the context, so the callback writes into result and done only while the
    // loop exists.
    QEventLoop loop;
    XmlHttpPostAsync(
        address, xml, &loop,
        [&](const TXmlPostResult& answer) {
            result = answer;
            done = true;
            loop.quit();
        },
        timeoutMs);
    // The done check keeps exec() from being entered after an early quit(), since a quit() before
    // exec() would not end the loop.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

QString XmlHttpPost(const QString& address, const QString& xml)
{
    // Failures give an empty text and leave only the log entry.
    return XmlHttpPostEx(address, xml).Text;
}

QString XmlEscape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    // Example: "a<b & 'c'" becomes "a&lt;b &amp; &apos;c&apos;". The reserve is only a lower
    // bound, because each escaped character grows.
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
