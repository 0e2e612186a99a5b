#pragma once
// The recent contacts (最近联系人表 and the "最近联系人" group of the recent-contacts
// directory). The chat lines and inbox rows of the log database are session/ChatLog's.
#include <QString>
#include <QStringList>

class TQvDatabase;
class TGroupBarModel;
class TBarNode;

inline const QString RecentGroupCaption = QStringLiteral("最近联系人");
constexpr int RecentLoadLimit = 50;

// The recent contacts: nodes of the recent-contacts directory standing for colleagues and
// meetings, newest first, and their table.
class TRecentContacts {
public:
    TRecentContacts(TGroupBarModel& recent, TGroupBarModel& colleagues, TGroupBarModel& meetings)
        : m_recent(recent), m_colleagues(colleagues), m_meetings(meetings)
    {
    }
    // The group "最近联系人" (compared without regard to case), nullptr when missing.
    TBarNode* Group() const;
    // Puts the contact of the id (a colleague, else a meeting) first in the group (nullptr:
    // the "最近联系人" group); with store, the table gets the id as its newest row. An id
    // that is neither a colleague nor a meeting changes nothing.
    void Add(TBarNode* group, const QString& id, bool store, TQvDatabase* db);
    // Once per run: makes the group and fills it with the newest rows of the table, the
    // newest contact at the top. False when the group already existed.
    bool Load(TQvDatabase* db);
    // Empties the table and the group.
    void Clear(TQvDatabase* db);
    // Ids of the group's entries, top first (without the brackets).
    QStringList Ids() const;

private:
    TGroupBarModel& m_recent;
    TGroupBarModel& m_colleagues;
    TGroupBarModel& m_meetings;
    // The id of the table's newest row as this object last wrote it: storing it again
    // would change nothing, so a run of messages from one contact writes the table once.
    QString m_newestStored;
};
