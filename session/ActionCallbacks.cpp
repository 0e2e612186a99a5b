/*
 * Reacts to the session's accepted and failed signals. Each accepted change is applied locally
 * through TPushedChanges and, where it concerns others, delivered again through the session as a
 * pass-on action. Meeting and vote results are rebuilt as the XML bodies a push carries, so they
 * go through the same decoders as pushed changes. A chat result of type 244 goes to the invitation
 * handler, which opens a checked URL and logs a row. Failures become the failure signal, or
 * failedWhileAway when there is no text and status is 3.
 */
#include "session/ActionCallbacks.h"

#include "core/GivenField.h"
#include "core/ProfileFragment.h"
#include "core/QvDb.h"
#include "core/U_Actions.h"
#include "core/U_Actions_text.h"
#include "platform/Gbk.h"
#include "platform/TalkMessages.h"
#include "platform/WindowRegistry.h"
#include "session/PushedChanges.h"
#include "session/Session.h"
#include "session/directory/GroupBarModel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

const QString XmlHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root>");
const QString XmlTail = QStringLiteral("</root>");

QString Element(const char* name, const QString& value)
{
    const QString n = QString::fromUtf8(name);
    // The value is inserted without escaping, so callers must pass text that is already valid
    // element content; free text goes in as Base64. Example: Element("id", "42") gives
    // <id>42</id>.
    return u'<' + n + u'>' + value + QStringLiteral("</") + n + u'>';
}

// An accepted meeting change is applied as its push would be.
void ApplyMeetingChange(TPushedChanges& changes, const QString& body)
{
    // A body that the decoder rejects is ignored without notice.
    if (const auto change = command::DecodeMeetingChange(body))
        changes.ApplyMeetingChange(*change);
}

} // namespace

TActionCallbacks::TActionCallbacks(TSession& session, TPushedChanges& changes, TGroupBarModel& meetings,
                                   QObject* parent)
    : QObject(parent), m_session(session), m_client(session.Client()), m_changes(changes),
      m_meetings(meetings)
{
    // The session, client, changes and meetings are all held by reference and must outlive this
    // object, whose connections stay active for as long as it lives.
    connect(&session, &TSession::profileAccepted, this, &TActionCallbacks::ProfileAccepted);
    connect(&session, &TSession::pictureAccepted, this, &TActionCallbacks::PictureAccepted);
    connect(&session, &TSession::meetingAccepted, this, &TActionCallbacks::MeetingAccepted);
    connect(&session, &TSession::chatAccepted, this, &TActionCallbacks::ChatAccepted);
    connect(&session, &TSession::voteAccepted, this, &TActionCallbacks::VoteAccepted);
    connect(&session, &TSession::actionFailed, this, &TActionCallbacks::Failed);
}

// --- bodies ---------------------------------------------------------------------------------

QString TActionCallbacks::MeetingChangeBody(const actionresult::TMeeting& a)
{
    // Numbers are written in decimal and the view as Base64, so the result decodes like a pushed
    // body.
    return XmlHead + Element("命令类型", QString::number(a.Command)) + Element("目标好友id", a.TargetIds) +
           Element("会议类型", QString::number(a.MeetingType)) +
           Element("会议视图", qvbody::Base64Text(a.View)) + Element("会议名称", a.MeetingName) +
           Element("创建者id", QString::number(a.CreatorId)) + Element("增加会议人员", a.AddedMembers) +
           Element("减少的人员", a.RemovedMembers) + Element("最终参加会议的人员", a.FinalMembers) + XmlTail;
}

QString TActionCallbacks::VoteChangeBody(const actionresult::TVote& a)
{
    return XmlHead + Element("类型", QString::number(a.Kind)) + Element("目标好友id", a.TargetIds) +
           Element("投票视图", qvbody::Base64Text(a.View)) + Element("投票名称", a.TicketName) +
           Element("多选", QString::number(a.MultiChoice)) +
           Element("投票内容", qvbody::Base64Text(a.Content)) +
           Element("创建者id", QString::number(a.CreatorId)) + Element("参与投票人员", a.Voters) +
           Element("投票选项", qvbody::Base64Text(a.Options)) + XmlTail;
}

QString TActionCallbacks::FormEncode(const QString& text)
{
    QString out;
    // The text is converted to GBK bytes first, so one Chinese character gives two %xx pairs.
    // Example: "a b/" gives "a+b%2f".
    for (const char c : gbk::encode(text)) {
        // The cast to unsigned makes bytes of 0x80 and above print as two hex digits instead of a
        // negative number.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '_' || b == '.' || b == '*')
            out += QChar(b);
        else if (b == ' ')
            out += u'+';
        else
            out += QStringLiteral("%%1").arg(int(b), 2, 16, QLatin1Char('0'));
    }
    return out;
}

QUrl TActionCallbacks::VideoMeetingUrl(const QString& oaUrl, const QString& confId,
                                       const QString& companyCode, const QString& displayName)
{
    // Only an absolute http or https address with a host passes. Anything else returns an empty,
    // invalid QUrl, which InvitationAccepted checks.
    const QUrl base(oaUrl.trimmed());
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        base.host().isEmpty())
        return {};
    // The page name is appended directly, so the OA url must end in its own slash. Example: base
    // ".../oa/" gives ".../oa/startmeeting.asp?ConfID=...".
    const QString text = oaUrl.trimmed() + QStringLiteral("startmeeting.asp?ConfID=") + FormEncode(confId) +
                         QStringLiteral("&UserID=") + FormEncode(companyCode) + QStringLiteral("&RealName=") +
                         FormEncode(displayName);
    // StrictMode makes a malformed result invalid instead of repaired.
    return QUrl(text, QUrl::StrictMode);
}

// --- success ------------------------------------------------------------------------------------

void TActionCallbacks::ChatAccepted(const actionresult::TChat& chat)
{
    if (chat.MsgType == 244)
        InvitationAccepted(chat.ExtContent);
}

void TActionCallbacks::TellTalkWindows(const QString& wText, LPARAM lParam)
{
    if (!TalkWindowHandles)
        return;
    const QStringList handles = TalkWindowHandles->Items(); // a window may close meanwhile
    // Each stored handle is read as a number, and a text that does not parse becomes 0. Each
    // window gets WM_PICTURE_CHANGED with the given text and lParam.
    for (const QString& h : handles)
        SendTextMessage(h.toULongLong(), WM_PICTURE_CHANGED, wText, {}, lParam);
}

void TActionCallbacks::ProfileAccepted(const actionresult::TProfile& profile)
{
    const QString& fragment = profile.Elements;
    TQvClient& c = m_client;
    // The name, password and picture index are applied only when the fragment carries them, so a
    // partial profile leaves the other fields as they were.
    const command::TProfileFields fields = command::DecodeProfileFields(fragment);
    if (fields.Name) {
        c.DisplayName = *fields.Name;
        emit ownNameChanged();
    }
    TakeGiven(c.Sex, fields.Sex);
    TakeGiven(c.Email, fields.Email);
    TakeGiven(c.Phone, fields.Phone);
    TakeGiven(c.Mobile, fields.Mobile);
    TakeGiven(c.Fax, fields.Fax);
    TakeGiven(c.EmergencyPhone, fields.EmergencyPhone);
    if (fields.Password) {
        c.Password = *fields.Password;
        emit information(QStringLiteral("密码修改成功下次请用新密码登录"));
    }
    if (fields.PictureIndex) {
        c.PictureIndex = *fields.PictureIndex;
        // An index of "0" deletes the cached "self" picture and sends "0" with lParam 1 to the
        // talk windows, where PictureAccepted sends lParam 0.
        if (c.PictureIndex == QLatin1String("0")) {
            QFile::remove(QDir(m_changes.FaceFolder()).filePath(QStringLiteral("self")));
            emit ownPictureRemoved();
            TellTalkWindows(QStringLiteral("0"), 1);
        }
    }

    // The password stays here: neither the directory nor any colleague gets it.
    const QString shared = profilefragment::WithoutPassword(fragment);
    // The local directory gets the same password-free fragment the colleagues get, wrapped into a
    // full document for the decoder.
    if (const auto change = command::DecodeProfileChange(XmlHead + shared + XmlTail))
        m_changes.ApplyProfileChange(*change);
    // When nothing is left once the password is dropped, as after a password-only edit, nothing is
    // passed on.
    if (!profilefragment::HasChange(shared))
        return;
    auto passOn = std::make_unique<TQvModifySelfAction>(&m_client);
    passOn->ProfileElements = shared;
    m_session.Deliver(std::move(passOn));
}

void TActionCallbacks::PictureAccepted(const actionresult::TPicture& picture)
{
    if (picture.Kind != 0) // a colleague's picture asked for: its reply 134 brings it
        return;
    // The length of the picture's Base64 text serves as its version number.
    m_client.PictureIndex = QString::number(picture.Picture.size());
    auto passOn = std::make_unique<TQvModifySelfAction>(&m_client);
    // Colleagues receive only the id and the new index. Example: a picture text of 3000 characters
    // gives index "3000".
    passOn->ProfileElements = Element("id", m_client.UserId) + Element("头像序号", m_client.PictureIndex);
    m_session.Deliver(std::move(passOn));
    TellTalkWindows(QStringLiteral("0"), 0);
}

void TActionCallbacks::MeetingAccepted(const actionresult::TMeeting& a)
{
    if (a.Command > 2 || (a.MeetingType == 2 && a.Command != 2)) // a video meeting is only ended here
        return;
    if (a.Command == 1) {
        // A trailing comma is dropped, so "100," matches user id "100"; a list holding several ids
        // never matches.
        QString removed = a.RemovedMembers.trimmed();
        if (removed.endsWith(u','))
            removed.chop(1);
        if (removed == m_client.UserId) // the user left: tell the creator first
            m_changes.NotifyMeetingLeft(m_meetings.FindMember(a.MeetingName));
    }
    // The change is applied locally first, from the same body a push would carry, and only then
    // passed on.
    ApplyMeetingChange(m_changes, MeetingChangeBody(a));
    m_session.Deliver(TQvCreateMeetingAction::From(&m_client, a));
}

void TActionCallbacks::VoteAccepted(const actionresult::TVote& a)
{
    // A body the decoder rejects is still passed on to colleagues.
    if (const auto change = command::DecodeVoteChange(VoteChangeBody(a)))
        m_changes.ApplyVoteChange(*change);
    m_session.Deliver(TQvCreateTicketAction::From(&m_client, a));
}

void TActionCallbacks::InvitationAccepted(const QString& plain)
{
    // The text is split at its first comma only. Example: "123,Weekly, all" gives the id "123" and
    // the title "Weekly, all"; with no comma the whole text is the id and the title is empty.
    const qsizetype comma = plain.indexOf(u',');
    const QString confId = comma < 0 ? plain : plain.left(comma);
    const QString title = comma < 0 ? QString() : plain.mid(comma + 1);
    const QUrl url = VideoMeetingUrl(m_client.OaUrl, confId, m_client.CompanyCode, m_client.DisplayName);
    // An invalid address skips the browser, but the record is still written.
    if (url.isValid())
        emit openUrl(url);
    if (Database) {
        // The host column gets the user's display name, and the start time is the local time at
        // acceptance.
        Database->ExecSQL(Database->LogConnectionString(),
                          QStringLiteral("insert into 视频会议记录(主持人,开始时间,标题) values(?,?,?)"),
                          {m_client.DisplayName,
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                           title});
    }
}

// --- failure -------------------------------------------------------------------------------------

void TActionCallbacks::Failed(const QString& failText)
{
    // A non-empty text always wins; failedWhileAway is only for failures that carry no text.
    if (!failText.isEmpty()) {
        emit failure(failText);
        return;
    }
    if (m_client.Status.load() == 3)
        emit failedWhileAway();
}
