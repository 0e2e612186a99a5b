#include "conversations/ContactItemService.h"

#include <QIcon>
#include <QListWidgetItem>

namespace {

std::function<QPixmap(int)>& Pictures()
{
    static std::function<QPixmap(int)> pictures;
    return pictures;
}

} // namespace

void SetContactPictures(std::function<QPixmap(int index)> pictures)
{
    Pictures() = std::move(pictures);
}

int ContactImageIndex(const TFriendUser& user)
{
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
    if (!member.Record || !Pictures())
        return;
    const int index = ContactImageIndex(*member.Record);
    if (index < 0)
        return;
    const QPixmap picture = Pictures()(index);
    if (!picture.isNull())
        item->setIcon(QIcon(picture));
}
