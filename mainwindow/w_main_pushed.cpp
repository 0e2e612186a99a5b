// Pushed changes of profiles, pictures, meetings and votes (TPushedChanges) and the vote
// view of reply 144.
#include "mainwindow/w_main.h"

#include "conversations/TicketRecieve.h"
#include "conversations/ViewTicketItem.h"
#include "conversations/w_viewTicket.h"
#include "core/DataModule.h"
#include "core/IdList.h"
#include "core/u_Utils.h"
#include "platform/Gbk.h"

#include <QLabel>
#include <QTextEdit>

void Tform_main::ApplyProfileChange(const QString& body)
{
    if (PushedChanges)
        PushedChanges->ApplyProfileChange(body);
}

void Tform_main::ReceivePicture(const QString& body)
{
    if (PushedChanges)
        PushedChanges->ReceivePicture(body);
}

void Tform_main::ApplyMeetingChange(const QString& body)
{
    if (PushedChanges)
        PushedChanges->ApplyMeetingChange(body);
    ReleaseHeldMeetingRecords();
}

void Tform_main::ApplyVoteChange(const QString& body)
{
    if (PushedChanges)
        PushedChanges->ApplyVoteChange(body);
}

void Tform_main::LeaveMeeting(TBarNode* node)
{
    if (PushedChanges)
        PushedChanges->LeaveMeeting(node);
}

void Tform_main::DeleteVote(TBarNode* node)
{
    if (PushedChanges)
        PushedChanges->DeleteVote(node);
}

void Tform_main::NotifyMeetingLeft(TBarNode* node)
{
    if (PushedChanges)
        PushedChanges->NotifyMeetingLeft(node);
}

void Tform_main::RemoveMeetingNode(TBarNode* node)
{
    if (PushedChanges)
        PushedChanges->RemoveMeetingNode(node);
}

void Tform_main::FlagNewVote(TBarNode* node)
{
    if (PushedChanges)
        PushedChanges->FlagNewVote(node);
}

void Tform_main::ShowVoteView(const QString& body)
{
    if (!QvClient || !Bars.MeetingBar)
        return;
    const QString voteId = body.left(20).trimmed(); // the name as the request padded it
    const QString xml = body.mid(20);
    TBarNode* node = Bars.MeetingBar->FindMemberNode(voteId);
    const TTicketData* vote = node ? AsTicket(node->Data.ItemData) : nullptr;
    if (!vote)
        return;
    const QString content = gbk::decode(
        QByteArray::fromBase64(GetXmlTagText(xml, QStringLiteral("投票内容")).trimmed().toLatin1()));
    const TVoteTally tally = TallyVotes(*vote, content, QvClient->UserId);

    const QString key = QStringLiteral("查看投票") + vote->Name;
    TWindowRegistry* windows = DataModule1 ? &DataModule1->OpenWindows : nullptr;
    if (HWND open = windows ? windows->Find(key) : 0) {
        auto results = std::make_unique<TTicketRecieve>();
        results->Results = tally.ResultLines();
        results->NotVoted = tally.NotVoted;
        SendRecord(open, WM_NEW_MESSAGE, std::move(results));
        return;
    }

    QString initiator;
    if (vote->FirstId.trimmed() == QvClient->UserId) {
        initiator = QvClient->DisplayName;
    } else if (TGroupBarNodeData* creator = Bars.ColleagueBar->FindMemberData(vote->FirstId.trimmed())) {
        initiator = creator->Caption;
    }
    QStringList names;
    for (const QString& id : idlist::SplitUnique(vote->IdList)) {
        if (TGroupBarNodeData* member = Bars.ColleagueBar->FindMemberData(id))
            names << member->Caption;
    }

    auto* view = new TForm_viewTicket(this);
    if (windows)
        windows->Add(key, HandleOf(view));
    view->SingleChoice = vote->Single.toLower() == QLatin1String("true");
    view->TicketName = vote->Name;
    view->Label1->setText(vote->Title);
    view->Label2->setText(QStringLiteral("发起人：") + initiator);
    view->Label3->setText(tally.StatusText());
    view->Label4->setText(QStringLiteral("已投人数：") + QString::number(tally.Voted.size()) +
                          QStringLiteral("总人数：") + QString::number(tally.Total));
    view->memo1->setPlainText(vote->Content);
    view->memo2->setPlainText(names.join(QStringLiteral("、")));
    view->show();
    for (int i = 0; i < tally.Options.size(); ++i)
        view->AddItem(tally.Options[i], tally.Counts.value(i), tally.Total, !tally.OwnVoted);
}
