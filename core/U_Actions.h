#pragma once
// The request catalogue: one action class per command of the communication server. Init
// fixes the command code, the name and the header flags; BuildRequest writes the body for
// the server from the fields the creator filled; the classes whose messages also go to
// online colleagues directly write the same elements as their peer body.
#include "core/U_BaseClass.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Command 5: the account balance.
class TQvQueryAccuAction : public TQvAction {
public:
    explicit TQvQueryAccuAction(TQvClient* client);
    void Init() override;
    void BuildRequest() override;
};

// Command 6: an SMS, MMS or fax job. The reply carries a prefix of the sequence number (10
// digits) and the send kind (3 digits).
class TQvMassSendActionExtend : public TQvAction {
public:
    // Ends every path of UploadFiles.
    static const QByteArray UploadSeparator;

    explicit TQvMassSendActionExtend(TQvClient* client);
    // Deletes the listed temporary files (".mms", ".3gp" and "temp.file").
    ~TQvMassSendActionExtend() override;
    void Init() override;
    void BuildRequest() override;
    QByteArray ReplyPrefix() const override;
    TActionResult Result() const override;

    // Appends a path with its separator to UploadFiles.
    void AddUploadFile(const QString& path);
    // The paths of UploadFiles in order, up to the first empty or unterminated entry.
    QStringList UploadPaths() const;
    // The name an uploaded file is given: the part after the last "/", "\" or ":".
    static QString UploadName(const QString& path);

    QString Content;  // kept for the send-result display, not sent
    QString Title;    // an MMS's title: what its send result shows instead of "彩信"
    QString Elements; // ready-made 提交短信 elements, sent unchanged
    quint8 SmsType = 101;
    QDateTime SendTime;
    bool Scheduled = false;
    // Local file paths (file-system encoding), each followed by the bytes FF FE FD. The list
    // is kept for every build, so a resend carries the same files.
    QByteArray UploadFiles;
};

// Command 8: the content check of an SMS text.
class TQvCheckContentAction : public TQvAction {
public:
    explicit TQvCheckContentAction(TQvClient* client);
    void Init() override;
    void BuildRequest() override;

    QString Content;
};

// Command 9: a named service of the server with its parameters.
class TQvExtendServiceAction : public TQvAction {
public:
    explicit TQvExtendServiceAction(TQvClient* client);
    void Init() override;
    void BuildRequest() override;

    QString ServiceName;
    QString Parameters;
};

// Command 9 "SwapUserInfo": its reply 109 carries the server parameters.
class TQvSwapUserInfoAction : public TQvExtendServiceAction {
public:
    explicit TQvSwapUserInfoAction(TQvClient* client);
    void Init() override;
};

// Command 20: the login; the whole body is enciphered.
class TQvLoginAction : public TQvAction {
public:
    explicit TQvLoginAction(TQvClient* client);
    void Init() override;
    void BuildRequest() override;

    // Further elements built by the sign-in (version, address, port, presence).
    QString LoginFragment;
};

// Commands without a body: the packet is the bare header.
class TQvGetFriendAction : public TQvAction { // 21
public:
    explicit TQvGetFriendAction(TQvClient* client);
    void Init() override;
};

class TQvGetMeetingAction : public TQvAction { // 22
public:
    explicit TQvGetMeetingAction(TQvClient* client);
    void Init() override;
};

class TQvBeginWorkAction : public TQvAction { // 31
public:
    explicit TQvBeginWorkAction(TQvClient* client);
    void Init() override;
};

class TQvCheckFriendListAction : public TQvAction { // 32
public:
    explicit TQvCheckFriendListAction(TQvClient* client);
    void Init() override;
};

class TQvGetVideoMeetingAction : public TQvAction { // 33
public:
    explicit TQvGetVideoMeetingAction(TQvClient* client);
    void Init() override;
};

// Command 23: a change of the own presence. The reply carries NewState as prefix.
class TQvChangeStateAction : public TQvAction {
public:
    explicit TQvChangeStateAction(TQvClient* client);
    void Init() override;
    void BuildRequest() override;
    QByteArray ReplyPrefix() const override;

    QString Targets; // "0" addresses everyone
    QString OwnId;
    QString StateElement; // ready-made, e.g. "<zt>3</zt>"
    quint8 NewState = 0;
};

// Command 24: a change of the own profile, picture or password.
class TQvModifySelfAction : public TQvAction {
public:
    explicit TQvModifySelfAction(TQvClient* client);
    void Init() override;
    void BuildRequest() override;
    void BuildPeerBody() override;
    TActionResult Result() const override;
    bool ForEveryOnlineColleague() const override { return true; }
    void ForColleagues() override;
    std::unique_ptr<TQvAction> ServerCopy(const QString& rest, const TActionEvent& onFail) const override;

    QString ProfileElements; // ready-made elements of the change

private:
    QString Body() const;
};

// Command 25: the details of one colleague.
class TQvViewFriendAction : public TQvAction {
public:
    explicit TQvViewFriendAction(TQvClient* client);
    void Init() override;
    void BuildRequest() override;

    QString FriendId;
};

// Command 26: creation, member change or removal of a meeting room or multi-person chat.
class TQvCreateMeetingAction : public TQvAction {
public:
    explicit TQvCreateMeetingAction(TQvClient* client);
    void Init() override;
    void BuildRequest() override;
    void BuildPeerBody() override;
    TActionResult Result() const override;
    // The final members and those removed (they must learn that they left), then the creator.
    QStringList ColleagueIds() const override;
    std::unique_ptr<TQvAction> ServerCopy(const QString& rest, const TActionEvent& onFail) const override;
    // A new request with the fields of a result (all but its recipients).
    static std::unique_ptr<TQvCreateMeetingAction> From(TQvClient* client,
                                                        const actionresult::TMeeting& meeting);

    void SetCreatorId(qint64 id) { CreatorId = id; }
    void SetMeetingName(const QString& name) { MeetingName = name; }

    quint8 Command = 0;     // 0 create, 1 members changed, 2 delete
    quint8 MeetingType = 0; // 0 meeting room, 1 multi-person chat, 2 video meeting
    QString View;
    QString MeetingName;
    qint64 CreatorId = 0;
    QString AddedMembers;
    QString RemovedMembers;
    QString FinalMembers;

private:
    QString Body() const;
};

// Command 29: a one-to-one chat message; compressed for the server.
class TQvSendMessageAction : public TQvAction {
public:
    explicit TQvSendMessageAction(TQvClient* client);
    void Init() override;
    void BuildRequest() override;
    void BuildPeerBody() override;
    TActionResult Result() const override;
    QStringList ColleagueIds() const override;
    std::unique_ptr<TQvAction> ServerCopy(const QString& rest, const TActionEvent& onFail) const override;

    void SetContent(const QString& content) { Content = content; }

    qint32 MsgType = 0;
    qint64 SenderId = 0;
    QDateTime SendTime;
    QString Targets;    // comma list of recipient ids
    QString Content;    // rich text, written escaped
    QString ExtContent; // plain text with face codes, written in Base64
    QString DeliveryId; // 消息标识 (none when empty): the line's own mark, the same when it is sent again
    QString& Recipients = Targets;

private:
    QString Body() const;
};

// Command 30: a message to a meeting room or multi-person chat; compressed for the server.
class TQvSendMeetingMessageAction : public TQvAction {
public:
    explicit TQvSendMeetingMessageAction(TQvClient* client);
    void Init() override;
    void BuildRequest() override;
    void BuildPeerBody() override;
    TActionResult Result() const override;
    QStringList ColleagueIds() const override;
    std::unique_ptr<TQvAction> ServerCopy(const QString& rest, const TActionEvent& onFail) const override;

    void SetContent(const QString& content) { Content = content; }

    qint64 SenderId = 0;
    QDateTime SendTime;
    QString Targets;
    QString MeetingName;
    QString MeetingId;
    qint32 MsgType = 0;
    QString Content;
    QString ExtContent;
    QString DeliveryId; // 消息标识, as in TQvSendMessageAction
    QString& Recipients = Targets;

private:
    QString Body() const;
};

// Command 34: upload of the own picture (kind 0) or request for a colleague's (kind 1).
class TQvSendHeadImageAction : public TQvAction {
public:
    explicit TQvSendHeadImageAction(TQvClient* client);
    void Init() override;
    void BuildRequest() override;
    TActionResult Result() const override;
    bool ForEveryOnlineColleague() const override { return true; }

    qint64 PictureUserId = 0;
    qint32 Kind = 0;
    QString Picture; // the picture file in Base64, made by the caller; empty for kind 1
};

// Command 43: creation or removal of a vote.
class TQvCreateTicketAction : public TQvAction {
public:
    explicit TQvCreateTicketAction(TQvClient* client);
    void Init() override;
    void BuildRequest() override;
    void BuildPeerBody() override;
    TActionResult Result() const override;
    QStringList ColleagueIds() const override;
    std::unique_ptr<TQvAction> ServerCopy(const QString& rest, const TActionEvent& onFail) const override;
    // A new request with the fields of a result (all but its recipients).
    static std::unique_ptr<TQvCreateTicketAction> From(TQvClient* client, const actionresult::TVote& vote);

    // Line breaks of Voters become commas; the creator's id is removed as a whole list item
    // and empty items are dropped. A list that ended with a separator keeps its final comma.
    void NormaliseVoters();

    quint8 Kind = 0; // 0 create, 2 delete
    QString View;
    QString TicketName; // the vote's id
    quint8 MultiChoice = 0;
    QString Content;
    qint64 CreatorId = 0;
    QString Voters;
    QString Options;
    QString& Participants = Voters;

private:
    QString Body();
};

// Command 44: a ballot, or with empty Content a query of the results. The reply carries
// TicketName padded with blanks to 20 bytes as prefix.
class TQvTicketMeAction : public TQvAction {
public:
    explicit TQvTicketMeAction(TQvClient* client);
    void Init() override;
    void BuildRequest() override;
    QByteArray ReplyPrefix() const override;

    QString TicketName;
    qint64 VoterId = 0;
    QString Content; // the choices, one per line
    QString& Choices = Content;
};
