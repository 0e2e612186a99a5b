// XML over HTTP POST against the loopback HTTP stub.
#include "core/u_XMLPost.h"
#include "tests/support/HttpStub.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTimer>
#include <gtest/gtest.h>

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
    EXPECT_EQ(XmlHttpPostTimeout(), 15000);
}

TEST(XmlHttpPost, EscapesEverySpecialCharacter)
{
    EXPECT_EQ(XmlEscape(QStringLiteral("a&b<c>d\"e'f 中")),
              QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&apos;f 中"));
    EXPECT_EQ(XmlEscape("&amp;"), "&amp;amp;");
}

TEST(XmlHttpPost, SlowAnswerWithinTheLimitArrives)
{
    THttpStub stub;
    ASSERT_TRUE(stub.Listen());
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
