#pragma once
// How a colleague shows in a list of people (the member lists of the chat windows, the
// participant chooser): the name as caption, the id as the item's data (Qt::UserRole) and
// the presence picture by sex. The pictures are the colleague directory's
// (IColleagueDirectory::ContactPicture); without a directory the items carry no picture.
#include "conversations/TalkMembers.h"

class QListWidgetItem;

// The index of the colleague's picture: 4 online, 5 offline or hidden, 6 on mobile, 7 away
// for a man, 8 to 11 likewise for a woman (sex "false"); -1 for any other presence.
int ContactImageIndex(const TFriendUser& user);

// Caption, data and, for a known presence, picture of the item; another presence leaves
// the item's picture as it was.
void FillContactItem(QListWidgetItem* item, const TTalkMember& member);
