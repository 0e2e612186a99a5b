#pragma once
// Reading the directory's lists and changes from the server into plain records: the
// organisation (reply 121), the meeting-room, chat and vote lists (reply 122) and presence
// changes (23, 123). Profile changes (24) come decoded (command::DecodeProfileChange). The readers build no
// nodes; the directory applies the records. They never recurse on the input's nesting, and refuse XML that is
// larger or nested deeper than core/XmlBounds allows.
#include "mainwindow/GroupBarNode.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace directorylist {

// The child elements of a user, in this order.
enum UserField { XM, NC, TX, SEX, ZT, IP, PT, MOBILE, TEL, FX, EM, ZW, GIP, UserFieldCount };

// One step of the organisation in document order: a department opens, a user, a
// department closes. Texts are as the document holds them (Base64 fields not decoded).
struct TOrgRecord {
    enum Kind { GroupStart, GroupEnd, User } Kind = GroupStart;
    QString Id;   // department or user id attribute
    QString Name; // department name attribute
    QString Type; // department type attribute
    bool HasName = false;
    QString Fields[UserFieldCount]; // the first of each user child element, empty when missing
};

struct TOrganisation {
    bool HasRoot = false; // false: the document has no <root> element and loads nothing
    std::vector<TOrgRecord> Records;
};

// One <group> of a meeting-room, chat or vote list.
struct TListRecord {
    QString Name, View, Fix, Single, Content;
    bool HasFix = false, HasSingle = false;
    QStringList Ids;
    QString Describe, NoPassed;
    bool HasNoPassed = false;
};

struct TMeetingList {
    bool HasRoot = false;
    std::vector<TListRecord> Records;
};

// Fails (with the reader's reason) on XML that is not well-formed or out of bounds.
TBarResult ReadOrganisation(const QString& text, TOrganisation& out);
TBarResult ReadMeetingList(const QString& text, int kind, TMeetingList& out);

// A presence change: 本人id, zt, ip, pt and the gateway host of gip.
struct TPresence {
    QString Key; // the id in decimal ("0" when it does not read as a number)
    QString Status, Ip, Port, GatewayHost;
};
TPresence ReadPresence(const QString& text);

// The gateway host of a gip text: the last character dropped, then what stands before
// the first ":" (nothing when there is no ":").
QString GatewayHost(const QString& gip);

} // namespace directorylist
