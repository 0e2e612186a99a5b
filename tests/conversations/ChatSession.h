#pragma once
// The session of the chat windows' tests: a signed-in user (online) of a client that sends
// nothing; deliveries and posted actions are kept here, and a directory of fixed answers
// can be given (without one the windows show what their own records hold).
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "session/Session.h"

#include <functional>
#include <memory>
#include <vector>

struct TFakeDirectory : IDirectoryLookup {
    std::function<std::shared_ptr<TFriendUser>(const QString&)> Find;
    std::function<int(const QString&)> Kind;
    QList<std::shared_ptr<TFriendUser>> Colleagues;

    std::shared_ptr<TFriendUser> FindColleague(const QString& id) const override
    {
        return Find ? Find(id) : nullptr;
    }
    int MeetingKind(const QString& meetingId) const override { return Kind ? Kind(meetingId) : 0; }
    QList<std::shared_ptr<TFriendUser>> ListColleagues() const override { return Colleagues; }
    QList<TFriendUser> OnlineColleagues() const override { return {}; }
};

struct TChatSession {
    explicit TChatSession(const QString& ownId, const QString& ownName = {})
    {
        client.UserId = ownId;
        client.DisplayName = ownName;
        client.Status = 0;
        session.TapDeliveries([this](std::unique_ptr<TQvAction> action, TQvAction::TActionEvent onFail) {
            delivered.push_back(std::move(action));
            failHandlers.push_back(std::move(onFail));
        });
        session.SetPoster([this](std::unique_ptr<TQvAction> action) { posted.push_back(std::move(action)); });
    }
    // Gives the session a directory of fixed answers and returns it.
    TFakeDirectory& Directory()
    {
        auto directory = std::make_unique<TFakeDirectory>();
        TFakeDirectory& ref = *directory;
        session.SetDirectory(std::move(directory));
        return ref;
    }

    TQvClient client{false};
    TSession session{client};
    std::vector<std::unique_ptr<TQvAction>> delivered, posted;
    std::vector<TQvAction::TActionEvent> failHandlers;
};
