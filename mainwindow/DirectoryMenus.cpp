/*
 * Decides, as plain data, which entries of the four directory menus are visible and enabled and
 * what their captions say. Each builder starts from its designed entry list with every entry
 * visible and enabled. It then shows, hides or disables entries by name, using the selection facts
 * it receives. Callers read single entries back through Find, and PhoneSubEntries lists the
 * numbers offered under the phone entry.
 */
#include "mainwindow/DirectoryMenus.h"

namespace dirmenu {

namespace {

TMenuState designed(const QList<TEntry>& entries)
{
    // Every entry starts visible and enabled; the builders only change this by name.
    TMenuState state;
    for (const TEntry& e : entries)
        state.append({QString::fromLatin1(e.name), QString::fromUtf8(e.caption), true, true});
    return state;
}

TEntryState* entry(TMenuState& menu, const char* name)
{
    // Returns null for a name that is not in the menu, so show and enable then change nothing.
    for (TEntryState& e : menu)
        if (e.name == QLatin1String(name))
            return &e;
    return nullptr;
}

void show(TMenuState& menu, std::initializer_list<const char*> names, bool visible)
{
    for (const char* name : names)
        if (TEntryState* e = entry(menu, name))
            e->visible = visible;
}

void enable(TMenuState& menu, const char* name, bool enabled)
{
    if (TEntryState* e = entry(menu, name))
        e->enabled = enabled;
}

// A number is worth offering when it is longer than a short extension.
bool usableNumber(const QString& number)
{
    // A number of 8 characters or fewer is refused; for example, "12345678" does not count, while
    // an 11-digit number does.
    return number.size() > 8;
}

} // namespace

TEntryState Find(const TMenuState& menu, const char* name)
{
    for (const TEntryState& e : menu)
        if (e.name == QLatin1String(name))
            return e;
    // An unknown name gives an entry that is hidden, disabled and without a caption, so a caller
    // that applies it shows nothing.
    return {QString::fromLatin1(name), {}, false, false};
}

QList<TEntry> ColleagueGroupEntries()
{
    return {{"N37", "多人会话"}, {"N38", "会议室"},   {"N41", "发送消息"}, {"N22", "发送短信"},
            {"N25", "发送彩信"}, {"N14", "发起投票"}, {"N45", "在线会议"}};
}

QList<TEntry> ColleagueMemberEntries()
{
    return {{"N15", "发送消息"}, {"N23", "发送短信"},     {"N26", "发送彩信"},    {"N52", "发送文件"},
            {"N24", "网络电话"}, {"N16", "查看详细资料"}, {"N17", "查看历史记录"}};
}

QList<TEntry> MeetingGroupEntries()
{
    return {{"N2", "创建会议"},
            {"N7", "清空所有会话"},
            {"N1", "清除最近联系人"},
            {"N8", "发起投票"},
            {"N3", "删除/退出"}};
}

QList<TEntry> MeetingItemEntries()
{
    return {{"N11", "发送消息"}, {"N12", "发送短信"}, {"N13", "发送彩信"},
            {"N19", "在线会议"}, {"N20", "删除会议"}, {"N54", "退出会议"},
            {"N9", "删除投票"},  {"N6", "-"},         {"N21", "查看历史记录"}};
}

TMenuState ColleagueGroupMenu(int selectedCount)
{
    TMenuState menu = designed(ColleagueGroupEntries());
    // With 0 selected, N37, N38 and N41 are hidden. With 1 selected, only N41 of these is shown.
    // With 3 selected, N37 and N38 are shown and N41 is hidden. The other entries stay as
    // designed.
    const bool many = selectedCount >= 2;
    show(menu, {"N37", "N38"}, many);
    show(menu, {"N41"}, selectedCount == 1);
    show(menu, {"N22"}, true);
    return menu;
}

TMenuState ColleagueMemberMenu(const TColleagueFacts& facts)
{
    TMenuState menu = designed(ColleagueMemberEntries());
    // Without a selection the designed menu is used unchanged, with every entry visible and
    // enabled.
    if (!facts.selected)
        return menu;
    // For the user's own entry the caption changes and the entries for messages, SMS, MMS, files
    // and history are hidden.
    if (TEntryState* details = entry(menu, "N16"))
        details->caption = facts.isSelf ? QStringLiteral("个人设置") : QStringLiteral("查看详细资料");
    show(menu, {"N15", "N23", "N26", "N52", "N17"}, !facts.isSelf);
    enable(menu, "N23", usableNumber(facts.mobile));
    enable(menu, "N24", facts.phoneRight);
    return menu;
}

QStringList PhoneSubEntries(const TColleagueFacts& facts)
{
    QStringList numbers;
    // Without the phone right the list is empty. Otherwise the office phone comes first and then
    // the mobile, and each one is kept only if it is long enough.
    if (!facts.phoneRight)
        return numbers;
    if (usableNumber(facts.phone))
        numbers << facts.phone;
    if (usableNumber(facts.mobile))
        numbers << facts.mobile;
    return numbers;
}

TMenuState MeetingGroupMenu(int selectedCount, int groupListKind)
{
    TMenuState menu = designed(MeetingGroupEntries());
    // Every entry is hidden first. With 0 selected, only N2 is shown. With 1 selected, the list
    // kind picks one entry, and any other kind shows none. With 2 or more selected, the menu is
    // empty.
    for (TEntryState& e : menu)
        e.visible = false;
    if (selectedCount == 0) {
        show(menu, {"N2"}, true);
    } else if (selectedCount == 1) {
        switch (groupListKind) {
        case 2:
            show(menu, {"N2"}, true);
            break;
        case 3:
            show(menu, {"N7"}, true);
            break;
        case 5:
            show(menu, {"N1"}, true);
            break;
        case 6:
            show(menu, {"N8"}, true);
            break;
        default:
            break;
        }
    }
    return menu;
}

TMenuState MeetingItemMenu(const TMeetingItemFacts& facts)
{
    TMenuState menu = designed(MeetingItemEntries());
    if (!facts.selected)
        return menu;
    // All nine entries are hidden and then shown again by kind. N19 is enabled or disabled for
    // every kind but is visible only for kinds 2 and 3.
    show(menu, {"N11", "N12", "N19", "N20", "N54", "N9", "N6", "N21", "N13"}, false);
    enable(menu, "N19", facts.videoRight && !facts.proxy);
    switch (facts.kind) {
    case 1:
    case 5:
        show(menu, {"N21"}, true);
        break;
    case 2:
    case 3:
        show(menu, {"N11", "N12", "N13", "N19", "N20", "N54", "N6", "N21"}, true);
        // The creator can delete the meeting but not leave it; every other member can leave it but
        // not delete it.
        enable(menu, "N20", facts.isCreator);
        enable(menu, "N54", !facts.isCreator);
        break;
    case 6:
        show(menu, {"N9"}, true);
        enable(menu, "N9", facts.isCreator);
        break;
    default:
        break;
    }
    return menu;
}

bool NeedsRecipientConfirmation(int selectedCount, int recipients)
{
    // The question is asked only when nothing is selected and the count is strictly above
    // LargeRecipientCount. A count equal to it is sent without asking.
    return selectedCount == 0 && recipients > LargeRecipientCount;
}

} // namespace dirmenu
