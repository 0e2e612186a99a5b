/*
 * Helpers over the directory records: whether a node holds a record, and a colleague's sex and
 * status picture.
 */
#include "core/ContactRecords.h"

bool HasRecord(const TItemData& item)
{
    return std::visit(
        [](const auto& p) {
            // The empty alternative counts as no record; every pointer alternative counts only
            // when it is non-null.
            if constexpr (std::is_same_v<std::decay_t<decltype(p)>, std::monostate>)
                return false;
            else
                return p != nullptr;
        },
        item);
}

bool IsWoman(const TFriendUser& user)
{
    return user.Sex.toLower() == QLatin1String("false");
}

int StatusImageIndex(const TFriendUser& user)
{
    // Women's pictures sit four places after men's: a woman online gives 4 + 4 = 8, a man away
    // gives 7.
    const int offset = IsWoman(user) ? 4 : 0;
    switch (user.Status) {
    case presence::Online:
        return 4 + offset;
    case presence::Offline:
    case presence::Hidden:
        return 5 + offset;
    case presence::Away:
        return 7 + offset;
    case presence::Mobile:
        return 6 + offset;
    default:
        // Any unknown status code maps to picture 0 for both sexes.
        return 0;
    }
}
