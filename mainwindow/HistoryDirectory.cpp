/*
 * Turns the two directory bars into plain THistoryGroup trees. Colleague groups follow the bar's
 * group tree, each taking its direct members from GetMemberList with false and then its subgroups
 * recursively. Meeting groups are groups 0 and 1 from GetGroup, listing only members whose data is
 * meeting data.
 */
#include "mainwindow/HistoryDirectory.h"

#include "mainwindow/uUCGroupBar.h"

namespace {
THistoryGroup GroupOf(TUCGroupBar* bar, const TGroupNode* node)
{
    THistoryGroup group;
    group.caption = node->Caption;
    TMemberList members;
    // A group whose directory node is gone keeps its caption and subgroups but lists no members.
    if (node->TreeNode)
        bar->GetMemberList(members, node->TreeNode, false);
    for (const TMemberEntry& member : std::as_const(members)) {
        const TFriendUser* user = AsFriend(member.Data);
        // Member data that is not a colleague still adds an entry, with an empty name and id.
        group.members.push_back(
            {user ? user->Name : QString(), user ? QString::number(user->ID) : QString()});
    }
    for (const TGroupNode* child = node->FirstChild; child; child = child->NextSibling)
        group.children.push_back(GroupOf(bar, child));
    return group;
}
} // namespace

THistoryDirectory BuildHistoryDirectory(TUCGroupBar* colleagues, TUCGroupBar* meetings)
{
    THistoryDirectory directory;
    if (colleagues) {
        const TGroupTree* tree = colleagues->BuildGroupTree();
        for (const TGroupNode* node = tree->GetFirstGroup(); node; node = node->NextSibling)
            directory.colleagueGroups.push_back(GroupOf(colleagues, node));
    }
    if (meetings) {
        // The loop stops at the first missing group, so a bar with one group yields one entry.
        for (int i = 0; i < 2; ++i) {
            TBarNode* groupNode = meetings->GetGroup(i);
            if (!groupNode)
                break;
            THistoryGroup group;
            group.caption = meetings->GetNodeData(groupNode)->Caption;
            TMemberList members;
            meetings->GetMemberList(members, groupNode, false);
            for (const TMemberEntry& member : std::as_const(members))
                if (const TMeetingData* meeting = AsMeeting(member.Data))
                    group.members.push_back({meeting->Title, meeting->Name});
            directory.meetingGroups.push_back(std::move(group));
        }
    }
    return directory;
}
