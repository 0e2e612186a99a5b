/*
 * Installs a private IColleagueDirectory on construction and removes it on destruction. Each
 * override reads the matching std::function field at call time and calls it when set, so tests may
 * assign or replace answers after construction. Copying is deleted because the installed object
 * refers back to this instance.
 */
#pragma once
// A colleague directory of fixed answers for the chooser and group-chat tests: installed for
// the life of the object (ColleagueDirectory() gives it), removed after. An unset answer is
// empty.
#include "conversations/ColleagueDirectoryService.h"

#include <QStringList>
#include <functional>

namespace clienttest {

struct TFakeColleagueDirectory {
    std::function<QList<TDirectoryEntry>(const QString& groupId)> Level;
    std::function<TTalkMemberList(const QString& groupId)> GroupMembers;
    std::function<QStringList(const QMimeData* mime)> DraggedColleagues;
    std::function<QPixmap(int index)> ContactPicture;
    std::function<THistoryDirectory()> HistoryDirectory;

    TFakeColleagueDirectory() { SetColleagueDirectory(std::make_unique<TAnswers>(*this)); }
    // Clearing the directory before the fields go means no later lookup reaches this destroyed
    // object through the reference.
    ~TFakeColleagueDirectory() { SetColleagueDirectory(nullptr); }
    TFakeColleagueDirectory(const TFakeColleagueDirectory&) = delete;
    TFakeColleagueDirectory& operator=(const TFakeColleagueDirectory&) = delete;

private:
    struct TAnswers : IColleagueDirectory {
        explicit TAnswers(const TFakeColleagueDirectory& answers) : fake(answers) {}
        QList<TDirectoryEntry> Level(const QString& groupId) const override
        {
            // An empty std::function tests false, so an unset field falls back to a
            // default-constructed result.
            return fake.Level ? fake.Level(groupId) : QList<TDirectoryEntry>();
        }
        TTalkMemberList GroupMembers(const QString& groupId) const override
        {
            return fake.GroupMembers ? fake.GroupMembers(groupId) : TTalkMemberList();
        }
        QStringList DraggedColleagues(const QMimeData* mime) const override
        {
            return fake.DraggedColleagues ? fake.DraggedColleagues(mime) : QStringList();
        }
        QPixmap ContactPicture(int index) const override
        {
            return fake.ContactPicture ? fake.ContactPicture(index) : QPixmap();
        }
        THistoryDirectory HistoryDirectory() const override
        {
            return fake.HistoryDirectory ? fake.HistoryDirectory() : THistoryDirectory();
        }
        // A reference, not a copy: it must not outlive the fake, which the destructor ensures by
        // uninstalling it.
        const TFakeColleagueDirectory& fake;
    };
};

} // namespace clienttest
