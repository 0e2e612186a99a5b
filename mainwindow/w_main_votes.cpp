// Votes from the directories: the "发起投票" command of the meeting directory and the road
// of the vote windows' requests to the server.
#include "mainwindow/w_main.h"

#include "conversations/VoteService.h"
#include "core/DataModule.h"
#include "mainwindow/uUCGroupBar.h"

#include <QMenu>

void Tform_main::WireVotes()
{
    VoteHooks().Post = [this](std::unique_ptr<TQvAction> action, bool withResponse) {
        if (!action || !QvClient)
            return;
        if (withResponse)
            action->OnResponse = [this](TQvAction* sender) { ActionSucceeded(sender); };
        action->OnFail = [this](TQvAction* sender) { ActionFailed(sender); };
        QvClient->PostAction(std::move(action));
    };

    // The group menu of the meeting directory: "发起投票" on the votes group.
    PopupMenumeetingtitle = new QMenu(this);
    PopupMenumeetingtitle->setObjectName(QStringLiteral("PopupMenumeetingtitle"));
    QAction* newVote = PopupMenumeetingtitle->addAction(QStringLiteral("发起投票"));
    connect(PopupMenumeetingtitle, &QMenu::aboutToShow, this, [this, newVote] {
        const TBarNode* group = Bars.MeetingBar->GetSelectedGroup();
        newVote->setVisible(Bars.MeetingBar->SelectedCount() == 1 && group &&
                            group->ListKind == listkind::Votes);
    });
    connect(newVote, &QAction::triggered, this, [this] { N8Click(); });
    Bars.MeetingBar->SetMenus(PopupMenumeetingtitle, PopupMenu6, nullptr, nullptr);
}

void Tform_main::N8Click()
{
    OpenCreateVote(this, {});
}
