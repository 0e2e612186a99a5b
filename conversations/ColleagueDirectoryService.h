#pragma once
// What the group conversations ask of the main window's colleague directory: its levels
// (for the participant chooser's browsing), the members of a group, the colleagues a drag
// from the directory carries, and the commands on one colleague. The main window sets
// these hooks when it enters its main user interface; an unset hook gives nothing.
#include "conversations/TalkMembers.h"

#include <QList>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

// One entry of a directory level.
struct TDirectoryEntry {
    enum Kind { Back, Group, Member };
    Kind EntryKind = Member;
    QString Caption;
    // Back: the group the entry leads back to; Group: the group's id; Member: the colleague id.
    QString Key;
    std::shared_ptr<TFriendUser> Record; // members only
    // Members of the address book (the recipient picker's customer modes): the customer;
    // Key is then its mobile or fax number.
    std::shared_ptr<TCustomerUser> Customer = {};
};

struct TColleagueDirectory {
    // A level: without a group id the top-level groups; with one, the back entry (when the
    // group is not a top-level one), its subgroups, then its members, each in tree order.
    std::function<QList<TDirectoryEntry>(const QString& groupId)> Level;
    // Every member of a group and of its subgroups, each once.
    std::function<TTalkMemberList(const QString& groupId)> GroupMembers;
    // The colleagues a drag carries when it comes from the colleague directory (groups
    // expanded); empty for any other drag.
    std::function<QStringList(const QMimeData* mime)> DraggedColleagues;
    // A command of the member menus on one colleague: "N10" send a file, "N11" details,
    // "N12" history, "N13" phone call, "N9" SMS. False when the directory lacks the colleague.
    std::function<bool(QWidget* parent, const QString& id, const QString& command)> ColleagueCommand;
    // A chat's "发送短信" to several members: the single-SMS window to their mobile numbers.
    std::function<void(QWidget* parent, const TTalkMemberList& members)> SendSms;
};

// The one set of hooks of the process.
TColleagueDirectory& ColleagueDirectory();
