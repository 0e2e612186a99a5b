#pragma once
// The in-memory records of the directory: a colleague, a meeting room or multi-person
// chat, a vote and an address-book customer. The directory trees hold them; the
// dispatcher, the conversation windows and the messaging services read them.
//
// Records live on the main thread. Code that runs on another thread (the contact
// search, direct delivery) gets copies made on the main thread: a record is a plain
// value, so copying it is the snapshot.
#include <QDateTime>
#include <QString>
#include <memory>
#include <variant>

// Presence codes of a colleague.
namespace presence {
constexpr int Online = 0;
constexpr int Offline = 1;
constexpr int Hidden = 2;
constexpr int Away = 3;
constexpr int Mobile = 5;
} // namespace presence

// One colleague of the organisation.
struct TFriendUser {
    qint64 ID = 0;        // colleague id
    QString Name;         // name, also the node caption
    QString Nickname;     // nickname
    QString PictureIndex; // picture number, "0" when the list gave none
    int Status = 0;       // presence (namespace presence)
    QString Mobile;       // mobile number
    QString IP;           // address for direct delivery
    int Port = 0;         // peer listener port
    bool SameLan = false; // reachable directly (same gateway, not offline)
    QString GroupName;    // department the colleague was last read under
    QString Phone;        // phone number
    QString Sex;          // "false" for a woman, anything else a man
    QString Email;        // e-mail address
    QString Fax;          // fax number
    QString Position;     // position, trailing digits removed
};

// One meeting room or multi-person chat.
struct TMeetingData {
    QString Name;       // id of the room or chat
    QString Title;      // title shown in the directory
    QString FirstId;    // first member id (the creator)
    QString IdList;     // member ids, each followed by ","
    bool Fixed = false; // a fixed room cannot be left or deleted from the directory
};

// One vote.
struct TTicketData {
    QString Name;     // vote id
    QString Title;    // title
    QString FirstId;  // first participant id (the initiator)
    QString IdList;   // participant ids, each followed by ","
    QString Single;   // "true" single choice, "false" multiple choice
    QString Content;  // the vote's text
    QString Describe; // the options, one a line
    QString NoPassed; // "true" / "false" as the server sends it
};

// One address-book customer: a row of table 用户表.
struct TCustomerUser {
    int RecordNo = 0;            // 记录编号
    int GroupNo = 0;             // 组别
    QString Name;                // 姓名
    QString Title;               // 称呼
    QString Mobile;              // 手机
    QString Fax;                 // 传真
    QString Phone;               // 电话
    QString Email;               // Email
    QString QQ;                  // QQ
    QString Company;             // 单位
    QString Address;             // 地址
    QString PostCode;            // 邮编
    QDateTime Birthday;          // 生日
    QDateTime JoinTime;          // 加入时间
    QDateTime ExpireTime;        // 到期时间
    QString Remark;              // 备注
    bool BirthdayRemind = false; // 生日提醒: column value not 0
    int Sex = 0;                 // 性别: 0 male (男), any other value female (女)
    QString LunarBirthday;       // 农历生日
    QString Other;               // Other
};

// The record behind a directory node. Records are shared: one colleague listed in
// several departments has one record that every node of it refers to, and the
// record is freed with the last node.
using TItemData = std::variant<std::monostate, std::shared_ptr<TFriendUser>, std::shared_ptr<TMeetingData>,
                               std::shared_ptr<TTicketData>, std::shared_ptr<TCustomerUser>>;

// The record of the given type, or nullptr when the item holds none of that type.
template <class T> T* ItemRecord(const TItemData& item)
{
    if (auto* p = std::get_if<std::shared_ptr<T>>(&item))
        return p->get();
    return nullptr;
}
inline TFriendUser* AsFriend(const TItemData& item)
{
    return ItemRecord<TFriendUser>(item);
}
inline TMeetingData* AsMeeting(const TItemData& item)
{
    return ItemRecord<TMeetingData>(item);
}
inline TTicketData* AsTicket(const TItemData& item)
{
    return ItemRecord<TTicketData>(item);
}
inline TCustomerUser* AsCustomer(const TItemData& item)
{
    return ItemRecord<TCustomerUser>(item);
}
// True when the item holds a record of any type.
bool HasRecord(const TItemData& item);

// A woman when Sex is "false" (compared in lower case); anything else is a man.
bool IsWoman(const TFriendUser& user);
// The colleague's picture in the main window's small image list, from Status and Sex.
int StatusImageIndex(const TFriendUser& user);
