// The main window's requests of TPushedChanges (leaving meetings, deleting votes) and the
// vote view of reply 144.
#include "mainwindow/w_main.h"

#include "conversations/TicketRecieve.h"
#include "conversations/ViewTicketItem.h"
#include "conversations/w_viewTicket.h"
#include "core/DataModule.h"
#include "core/IdList.h"

#include <QLabel>
#include <QTextEdit>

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

void Tform_main::ShowVoteView(const command::TVoteState& state)
{
    if (!QvClient || !Bars.MeetingBar)
        return;
    TBarNode* node = Bars.MeetingBar->FindMemberNode(state.VoteId);
    const TTicketData* vote = node ? AsTicket(node->Data.ItemData) : nullptr;
    if (!vote)
        return;
    const TVoteTally tally = TallyVotes(*vote, state.Ballots, QvClient->UserId);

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
