#pragma once
// XML over HTTP POST for the web-conferencing service: the text goes out as UTF-8 with
// the content type "text/html;charset=utf-8", the answer comes back as text.
//
// XmlHttpPostAsync never waits: the answer is handed to a callback on the calling thread
// (which runs an event loop) when it is complete, the request failed, or the time limit
// passed. Everything that reacts to the network (the web-meeting list) uses it.
//
// XmlHttpPostEx waits for the same: while it waits, the calling thread runs a local event
// loop that excludes user input (windows keep painting, timers and sockets keep running,
// clicks wait until the call has returned). Only a click of the user may use it, never a
// handler of a network event.
#include <QString>
#include <functional>

class QObject;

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

// The most bytes an answer may have: a longer one (by its stated length, or as its bytes
// arrive) is cut off there and the request fails, so it is never held whole. As many bytes as
// the characters a service text may have (XmlBounds.h).
qint64 XmlHttpPostMaxBytes();
// Sets that bound for the requests posted afterwards (tests make it small); <= 0 restores it.
void SetXmlHttpPostMaxBytes(qint64 bytes);

// Posts xml to address. timeoutMs <= 0 takes XmlHttpPostTimeout(). A failure (bad
// address, no connection, HTTP status other than 2xx, time limit) is logged and
// reported in the result; the text is then empty.
TXmlPostResult XmlHttpPostEx(const QString& address, const QString& xml, int timeoutMs = 0);
// The same request without waiting: done runs once, later, on the calling thread, unless
// context (when given) was destroyed meanwhile. Never runs done inside this call.
using TXmlPostDone = std::function<void(const TXmlPostResult& result)>;
void XmlHttpPostAsync(const QString& address, const QString& xml, QObject* context, TXmlPostDone done,
                      int timeoutMs = 0);
// The answer text, empty on any failure.
QString XmlHttpPost(const QString& address, const QString& xml);

// A value made safe to stand between XML tags or inside an attribute:
// & < > " ' become entities.
QString XmlEscape(const QString& value);
