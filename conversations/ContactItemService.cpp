/*
 * Fills list items for colleagues with the name, the id as data and, when a directory gives one, a
 * presence picture.
 */
#include "conversations/ContactItemService.h"

#include "conversations/ColleagueDirectoryService.h"

#include <QIcon>
#include <QListWidgetItem>

int ContactImageIndex(const TFriendUser& user)
{
    // Only these five presences lead to a picture index; any other returns -1, and FillContactItem
    // then sets no icon.
    switch (user.Status) {
    case presence::Online:
    case presence::Offline:
    case presence::Hidden:
    case presence::Away:
    case presence::Mobile:
        return StatusImageIndex(user);
    default:
        return -1;
    }
}

void FillContactItem(QListWidgetItem* item, const TTalkMember& member)
{
    if (!item)
        return;
    item->setText(MemberListText(member));
    item->setData(Qt::UserRole, member.Id);
    const IColleagueDirectory* directory = ColleagueDirectory();
    // Without a record or a directory the caption and data are still set, but the icon stays as it
    // was.
    if (!member.Record || !directory)
        return;
    const int index = ContactImageIndex(*member.Record);
    if (index < 0)
        return;
    const QPixmap picture = directory->ContactPicture(index);
    // A null picture from the directory also leaves the item's icon unchanged.
    if (!picture.isNull())
        item->setIcon(QIcon(picture));
}
