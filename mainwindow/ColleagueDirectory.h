#pragma once
// The colleague directory as the group conversations see it (IColleagueDirectory over the
// main window's colleague bar), and what their commands on one colleague
// (TChatRequests::colleagueCommand, connected by the wiring) do.
#include "conversations/ColleagueDirectoryService.h"
#include "services/sms/ContactDropService.h"

#include <QPointer>

class Tform_main;

class TColleagueDirectory : public IColleagueDirectory {
public:
    explicit TColleagueDirectory(Tform_main& form);

    QList<TDirectoryEntry> Level(const QString& groupId) const override;
    TTalkMemberList GroupMembers(const QString& groupId) const override;
    QStringList DraggedColleagues(const QMimeData* mime) const override;
    QPixmap ContactPicture(int index) const override;
    THistoryDirectory HistoryDirectory() const override;

private:
    QPointer<Tform_main> m_form; // the directory is empty once the window is gone
};

// Gives the conversations the window's colleague directory, and the sending windows what a
// drag out of the colleague or address-book tree carries.
void WireColleagueDirectory(Tform_main& form);
// The contacts a drag out of the colleague or address-book tree carries (the selected ones).
TDraggedContacts DraggedDirectoryContacts(Tform_main& form, const QMimeData* mime);
// A command on one colleague: "N9" SMS, "N10" send a file, "N11" details, "N12" history;
// false when the directory lacks the colleague or the command is not one of these.
bool RunColleagueCommand(Tform_main& form, const QString& id, const QString& command);
// A chat's "发送短信" to several colleagues.
void SendSmsToColleagues(Tform_main& form, const QStringList& ids);
