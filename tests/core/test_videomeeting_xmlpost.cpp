// XML over HTTP POST against the loopback HTTP stub.
#include "core/u_XMLPost.h"
#include "tests/support/HttpStub.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers a request with a chunked body: the pieces go out 20 ms apart, as one chunk each;
// the body ends after them when `end`, else the link stays open without more.
class TChunkedStream : public QObject {
public:
    TChunkedStream(QList<int> pieces, bool end) : m_pieces(std::move(pieces)), m_end(end)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                m_request += s->readAll();
                // Only the first request is answered, once its headers end with an empty line; the
                // request body is not awaited.
                if (!m_started && m_request.contains("\r\n\r\n")) {
                    m_started = true;
                    // The status line and headers go out once. m_started keeps later reads on the
                    // same socket from starting a second answer.
                    s->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n");
                    next(s);
                }
            });
        });
    }
    bool Listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/meeting").arg(m_server.serverPort()); }

private:
    void next(QTcpSocket* s)
    {
        if (m_pieces.isEmpty()) {
            // The zero-size chunk ends the body. When m_end is false nothing is written and the
            // connection stays open.
            if (m_end)
                s->write("0\r\n\r\n");
            return;
        }
        const int n = m_pieces.takeFirst();
        s->write(QByteArray::number(n, 16) + "\r\n" + QByteArray(n, ' ') + "\r\n");
        // The timer belongs to the socket, so no piece is sent after the socket is gone.
        QTimer::singleShot(20, s, [this, s] { next(s); });
    }

    QTcpServer m_server;
    QList<int> m_pieces;
    bool m_end;
    QByteArray m_request;
    bool m_started = false;
};

} // namespace

TEST(XmlHttpPost, SendsUtf8AndReadsTheAnswer)
{
    THttpStub stub;
    ASSERT_TRUE(stub.Listen());
    stub.Answer("/xml", QStringLiteral("<ok>会议</ok>").toUtf8());

    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>视频会议</a>");
    const TXmlPostResult r = XmlHttpPostEx(stub.Url("/xml"), text);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Text, QStringLiteral("<ok>会议</ok>"));
    EXPECT_EQ(r.HttpStatus, 200);

    ASSERT_EQ(stub.RequestCount(), 1);
    const THttpStub::TRequest req = stub.Requests().first();
    EXPECT_EQ(req.Method, "POST");
    EXPECT_EQ(req.Path, "/xml");
    // The request is labelled text/html with a UTF-8 charset, and its body is exactly the text's
    // UTF-8 bytes.
    EXPECT_EQ(req.Header("Content-Type"), "text/html;charset=utf-8");
    EXPECT_EQ(req.Body, text.toUtf8());
}

TEST(XmlHttpPost, AnswerDecodedByItsCharset)
{
    THttpStub stub;
    ASSERT_TRUE(stub.Listen());
    QStringEncoder gbk("GBK");
    const QByteArray body = gbk.encode(QStringLiteral("<r>主持人</r>"));
    stub.Answer("/gbk", THttpStub::TAnswer{200, "text/xml; charset=GBK", body});
    // The charset in the answer's Content-Type picks the decoder, so the GBK bytes come back as
    // the same text.
    EXPECT_EQ(XmlHttpPost(stub.Url("/gbk"), "<x/>"), QStringLiteral("<r>主持人</r>"));
}

TEST(XmlHttpPost, FailuresGiveAnEmptyTextAndAReason)
{
    THttpStub stub;
    ASSERT_TRUE(stub.Listen());
    stub.Answer("/err", THttpStub::TAnswer{500, "text/xml", "<error/>"});
    stub.Answer("/cut", THttpStub::TAnswer{200, "text/xml", {}, 0, false, true});

    struct Case {
        const char* name;
        QString address;
    } cases[] = {
        {"HTTP 500", stub.Url("/err")},
        {"HTTP 404", stub.Url("/missing")},
        {"closed without answer", stub.Url("/cut")},
        {"not an address", "no address"},
        {"not HTTP", "ftp://127.0.0.1/x"},
        {"nobody listening", "http://127.0.0.1:1/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a 3 s limit, none of these cases may end as a timeout; each must fail with a reason
        // instead.
        const TXmlPostResult r = XmlHttpPostEx(c.address, "<x/>", 3000);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Text.isEmpty());
        EXPECT_FALSE(r.Error.isEmpty());
        EXPECT_FALSE(r.TimedOut);
    }
}

TEST(XmlHttpPost, HangingServerTimesOutWhileEventsKeepRunning)
{
    THttpStub stub;
    ASSERT_TRUE(stub.Listen());
    stub.Answer("/hang", THttpStub::TAnswer{200, "text/xml", "<late/>", 0, true});

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // The timer ticks every 20 ms while the call waits. With a 300 ms limit about 15 ticks should
    // pass, so at least 5 shows the wait kept running the event loop.
    ticker.start(20);

    QElapsedTimer clock;
    clock.start();
    const TXmlPostResult r = XmlHttpPostEx(stub.Url("/hang"), "<x/>", 300);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.TimedOut);
    EXPECT_TRUE(r.Text.isEmpty());
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_GE(ticks, 5) << "the calling thread stopped running its timers";
    EXPECT_EQ(stub.RequestCount(), 1);
}

TEST(XmlHttpPost, TimeoutSettingDefaultsToFifteenSeconds)
{
    EXPECT_EQ(XmlHttpPostTimeout(), 15000);
    SetXmlHttpPostTimeout(200);
    EXPECT_EQ(XmlHttpPostTimeout(), 200);
    SetXmlHttpPostTimeout(0);
    // 0 restores the default instead of removing the limit.
    EXPECT_EQ(XmlHttpPostTimeout(), 15000);
}

TEST(XmlHttpPost, EscapesEverySpecialCharacter)
{
    EXPECT_EQ(XmlEscape(QStringLiteral("a&b<c>d\"e'f 中")),
              QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&apos;f 中"));
    // Text that is already an entity is escaped again.
    EXPECT_EQ(XmlEscape("&amp;"), "&amp;amp;");
}

TEST(XmlHttpPost, SlowAnswerWithinTheLimitArrives)
{
    THttpStub stub;
    ASSERT_TRUE(stub.Listen());
    // A 150 ms delay stays inside the 3 s limit.
    stub.Answer("/slow", THttpStub::TAnswer{200, "text/xml", "<late/>", 150});
    const TXmlPostResult r = XmlHttpPostEx(stub.Url("/slow"), "<x/>", 3000);
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Text, "<late/>");
}

TEST(XmlHttpPost, AnAnswerLargerThanABodyMayBeIsCutOffAsItArrives)
{
    // One byte over the 32 MB a service text may have: refused with its reason, not handed on.
    THttpStub stub;
    ASSERT_TRUE(stub.Listen());
    // 32 << 20 is 33554432 bytes. One more byte fails, while exactly that many passes.
    stub.Answer("/big", THttpStub::TAnswer{200, "text/xml", QByteArray((32 << 20) + 1, ' ')});
    stub.Answer("/fits", THttpStub::TAnswer{200, "text/xml", QByteArray(32 << 20, ' ')});
    const TXmlPostResult big = XmlHttpPostEx(stub.Url("/big"), "<x/>", 30000);
    EXPECT_FALSE(big.Ok);
    EXPECT_TRUE(big.Text.isEmpty());
    EXPECT_TRUE(big.Error.contains(QStringLiteral("larger than 33554432 bytes"))) << big.Error.toStdString();
    const TXmlPostResult fits = XmlHttpPostEx(stub.Url("/fits"), "<x/>", 30000);
    EXPECT_TRUE(fits.Ok) << fits.Error.toStdString();
    EXPECT_EQ(fits.Text.size(), 32 << 20);
}

TEST(XmlHttpPost, AChunkedAnswerIsCutOffAtTheBoundToo)
{
    // A chunked body states no length and its bytes are not always reported as progress: the
    // bound holds on the bytes as they come. With the bound at 64 KiB, an answer that passes
    // it in its second piece (and then sends nothing more) fails at once with the reason,
    // not at the time limit.
    SetXmlHttpPostMaxBytes(64 * 1024);
    // 32768 bytes and then 40960 make 73728, passing 65536 in the second piece. The stream never
    // ends, so only the bound can stop the call before 20 s.
    TChunkedStream stream({32 * 1024, 40 * 1024}, false);
    ASSERT_TRUE(stream.Listen());
    const TXmlPostResult r = XmlHttpPostEx(stream.Url(), "<x/>", 20000);
    // The bound is reset with 0 right after the call and before the checks, so a failed check
    // cannot leave it changed. The value returns to 32 << 20.
    SetXmlHttpPostMaxBytes(0);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_TRUE(r.Text.isEmpty());
    EXPECT_TRUE(r.Error.contains(QStringLiteral("larger than 65536 bytes"))) << r.Error.toStdString();
    EXPECT_EQ(XmlHttpPostMaxBytes(), 32 << 20);

    // Within the bound a chunked answer arrives whole.
    SetXmlHttpPostMaxBytes(64 * 1024);
    // Two 30 KiB pieces make 61440 bytes, under 65536, and this stream ends with the closing
    // chunk.
    TChunkedStream small({30 * 1024, 30 * 1024}, true);
    ASSERT_TRUE(small.Listen());
    const TXmlPostResult fits = XmlHttpPostEx(small.Url(), "<x/>", 20000);
    SetXmlHttpPostMaxBytes(0);
    EXPECT_TRUE(fits.Ok) << fits.Error.toStdString();
    EXPECT_EQ(fits.Text.size(), 60 * 1024);
}
