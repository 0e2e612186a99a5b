#pragma once
// The signed-in main window of the vote and preview tests, with the lookups they share.
#include "conversations/w_viewTicket.h"
#include "core/DataModule.h"
#include "platform/WindowMessages.h"
#include "tests/support/client/MainSession.h"

constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;
constexpr qint64 kWangwu = 10000003;

struct TMainSession : clienttest::TMainSession {
    // The first vote node waiting in the pending list.
    TBarNode* FlaggedVote() const
    {
        for (TBarNode* node : form->PendingMessages.Nodes())
            if (node->Data.ItemKind == itemkind::Vote)
                return node;
        return nullptr;
    }
    TForm_viewTicket* VoteView(const QString& name) const
    {
        return qobject_cast<TForm_viewTicket*>(
            WindowOf(CurrentAccount().Data->OpenWindows.Find(QStringLiteral("查看投票") + name)));
    }
};
