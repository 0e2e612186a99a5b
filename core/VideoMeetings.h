#pragma once
// The user's upcoming video meetings on the web-conferencing service.
//
// The list is filled by asking the service for the private meetings of the coming days
// (QueryMeetings), its member texts come from the communication server's reply 133
// (ApplyGroups), and meetings leave it when the main window deletes them. Every
// operation runs on the calling thread (the main thread) and takes the list's lock; the
// query never waits: the list is updated when the service's answer arrives.
//
// The object follows the client's presence like a worker would: it is created
// suspended, TQvClient::SetStatus suspends it when the user goes offline and resumes it
// otherwise. It needs no thread of its own for that: it has no background work, so the
// run state is kept as plain state instead of an idle thread.
#include "core/VideoMeetingItem.h"
#include "core/VideoMeetingRequest.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QObject;

class TVideoMeetings {
public:
    // Reads the client's current web-conferencing settings.
    using TSettingsSource = std::function<TMeetingServiceSettings()>;
    // kind "0": the user hosts the meeting, "1": the user is invited.
    using TNoticeHandler = std::function<void(const QString& kind, const TVideoMeetingItem& item)>;

    explicit TVideoMeetings(TSettingsSource settings = {});
    ~TVideoMeetings();
    TVideoMeetings(const TVideoMeetings&) = delete;
    TVideoMeetings& operator=(const TVideoMeetings&) = delete;

    void SetSettingsSource(TSettingsSource settings);

    // Days after today covered by a query; the main window sets 7 on entering its main view.
    int DaysAhead = 0;
    // Set by the main window; nothing raises it yet (no rule says when a meeting is due).
    TNoticeHandler OnNotice;

    // Asks the service without waiting; the answer is merged when it arrives, then done
    // runs with true when an answer was merged. Does nothing when video meetings are off,
    // and refuses a second query while one is still waiting for the service. Returns true
    // when the query was sent (done then runs once, unless this object is gone).
    bool QueryMeetings(std::function<void(bool merged)> done = {});
    // The merge step of QueryMeetings (a "<result>FAILURE" answer is ignored).
    void ParseMeetingList(const QString& text);
    // Sets the members of listed meetings from the body of reply 133.
    void ApplyGroups(const QString& xml);
    // Removes the first item with this confID; false when none.
    bool RemoveMeeting(const QString& confId);
    // Remembers that the start window of this meeting was opened.
    void MarkOpened(const QString& confId);
    // The member text of a listed meeting, as a change of the communication server names
    // them (before its reply 133 comes); false when the meeting is not listed.
    bool SetMembers(const QString& confId, const QString& members);
    // The listed meeting with this confID.
    std::optional<TVideoMeetingItem> Find(const QString& confId) const;

    // A copy of the list, taken under the lock.
    QList<TVideoMeetingItem> Items() const;
    QStringList OpenedIds() const;

    // Run state.
    void Resume();
    void Suspend();
    void Terminate();
    bool IsSuspended() const { return m_state == State::Suspended; }
    bool IsTerminated() const { return m_state == State::Terminated; }

private:
    enum class State { Suspended, Running, Terminated };

    TSettingsSource m_settings;
    mutable QMutex m_lock;
    QList<TVideoMeetingItem> m_items;
    QStringList m_opened;
    std::atomic<State> m_state{State::Suspended};
    std::atomic<bool> m_querying{false};
    std::unique_ptr<QObject> m_replies; // a query's answer is dropped once this is gone
};
