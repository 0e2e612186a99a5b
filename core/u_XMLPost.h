#pragma once
// XML over HTTP POST for the web-conferencing service: the text goes out as UTF-8 with
// the content type "text/html;charset=utf-8", the answer comes back as text.
//
// The call returns when the answer is complete, the request failed, or the time limit
// passed. While it waits, the calling thread runs a local event loop that excludes user
// input: windows keep painting, timers and sockets keep running, and clicks wait until
// the call has returned (so a button cannot start a second request meanwhile).
#include <QString>

// The time limit of one request unless the caller gives another.
constexpr int XmlHttpPostDefaultTimeoutMs = 15000;

struct TXmlPostResult {
    bool Ok = false;
    QString Text;  // the answer (empty when the request failed)
    QString Error; // why it failed, for the log and for messages
    int HttpStatus = 0;
    bool TimedOut = false;
};

// The process-wide time limit used when the caller gives none (tests shorten it).
void SetXmlHttpPostTimeout(int ms);
int XmlHttpPostTimeout();

// Posts xml to address. timeoutMs <= 0 takes XmlHttpPostTimeout(). A failure (bad
// address, no connection, HTTP status other than 2xx, time limit) is logged and
// reported in the result; the text is then empty.
TXmlPostResult XmlHttpPostEx(const QString& address, const QString& xml, int timeoutMs = 0);
// The answer text, empty on any failure.
QString XmlHttpPost(const QString& address, const QString& xml);

// A value made safe to stand between XML tags or inside an attribute:
// & < > " ' become entities.
QString XmlEscape(const QString& value);
