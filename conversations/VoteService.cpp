/*
 * Opens the two vote windows. The creation window is raised or opened through the tool-window
 * helper, while the vote view is looked up by key in the account's window registry, so a new tally
 * updates the open view rather than opening another.
 */
#include "conversations/VoteService.h"

#include "conversations/TicketRecieve.h"
#include "conversations/w_createticket.h"
#include "conversations/w_viewTicket.h"
#include "core/DataModule.h"
#include "platform/ui/ToolWindow.h"

#include <QLabel>
#include <QTextEdit>

void OpenCreateVote(QWidget* owner, const TTalkMemberList& participants)
{
    OpenToolWindow<TForm_createticket>(QString::fromUtf8(TForm_createticket::Caption), [&] {
        auto* window = new TForm_createticket(owner);
        window->Participants = participants;
        return window;
    });
}

void ShowVoteView(QWidget* owner, const TTicketData& vote, const TVoteTally& tally, const QString& initiator,
                  const QStringList& participantNames)
{
    const QString key = QStringLiteral("查看投票") + vote.Name;
    // Without account data there is no registry: nothing is found and the new view is not
    // registered, so each call opens another view.
    TWindowRegistry* windows = CurrentAccount().Data ? &CurrentAccount().Data->OpenWindows : nullptr;
    if (HWND open = windows ? windows->Find(key) : 0) {
        auto results = std::make_unique<TTicketRecieve>();
        results->Results = tally.ResultLines();
        results->NotVoted = tally.NotVoted;
        // The open view receives only the result lines and the non-voters; its labels and texts
        // stay as first shown.
        SendRecord(open, WM_NEW_MESSAGE, std::move(results));
        return;
    }
    auto* view = new TForm_viewTicket(owner);
    if (windows)
        windows->Add(key, HandleOf(view));
    // Case-insensitive, so "True" and "TRUE" also make a single-choice view.
    view->SingleChoice = vote.Single.toLower() == QLatin1String("true");
    view->TicketName = vote.Name;
    view->Label1->setText(vote.Title);
    view->Label2->setText(QStringLiteral("发起人：") + initiator);
    view->Label3->setText(tally.StatusText());
    view->Label4->setText(QStringLiteral("已投人数：") + QString::number(tally.Voted.size()) +
                          QStringLiteral("总人数：") + QString::number(tally.Total));
    view->memo1->setPlainText(vote.Content);
    view->memo2->setPlainText(participantNames.join(QStringLiteral("、")));
    view->show();
    // Rows are added after show(); Counts.value(i) gives 0 for an option without a count, and the
    // last argument is true only while the user has not voted.
    for (int i = 0; i < tally.Options.size(); ++i)
        view->AddItem(tally.Options[i], tally.Counts.value(i), tally.Total, !tally.OwnVoted);
}
