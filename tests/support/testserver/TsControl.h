#pragma once
// Line-based control of a TestCommServer, for the standalone program's control port (and its tests).
// One command per line (UTF-8), one or more answer lines, the last one "ok" or "error: ...".
//
//   help                                   this list
//   sessions                               one line per connection: id user account peer ready stalled
//   unacked events [FROM]                          recorded events from index FROM (default: the last 50)
//   login ACCOUNT|* STATUS [TEXT] [TIMES]  force the login status (TEXT = 状态描述; * = any account)
//   login ACCOUNT|* redirect HOST:PORT     status 7 once
//   login ACCOUNT|* missing|nonnumeric|silent [TIMES]
//   login clear
//   reply CODE drop|hold|duplicate [TIMES] / reply CODE delay MS [TIMES] / reply clear / release
//   cut USER [reset]                       close the user's link (FIN, or RST)
//   stall USER on|off
//   malformed USER short|truncated|badzlib|badmagic|headeronly|badreply
//   listen on|off                          stop accepting connections / accept again
//   push USER CODE XML...                  any push; the rest of the line is the body
//   chat FROM TO TEXT...                   29 from a colleague
//   notice TO TYPE TEXT...                 29 system message (238-240: inbox notices)
//   sms TO NUMBER TEXT...                  29 type 255: a customer's reply from NUMBER
//   kick TO                                29 type 248
//   presence USER ZT                       server-side presence change, pushed to colleagues
//   balance TO / picture TO ABOUT / profile TO ABOUT / mark COMPANY
//   policy ack on|off / policy resend MS COUNT / policy queue on|off / policy hidden 1|2
//   minbuild N [URL]                       refuse older clients with status 8
//   answer USER on|off [DELAY_MS]          USER answers every chat line sent to it ("收到：" + text)
//                                          while nobody is signed in as USER
#include <QString>

namespace testserver {

class TestCommServer;

// Executes one command line; returns the answer lines joined by "\n" (last line "ok" or "error: ...").
QString executeControl(TestCommServer& server, const QString& line);

} // namespace testserver
