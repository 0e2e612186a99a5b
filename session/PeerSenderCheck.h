#pragma once
// The check every packet of a peer's direct link passes before the dispatcher routes it:
// the sender must be a colleague of the directory whose recorded address is the link's
// source address. System messages (sender 0) and forced logouts never come from a peer.
//
// Which id names the sender depends on the command: 24, 29 and 30 carry it in <id>; a
// meeting change (26) and a vote change (43) name no sender, so one of the colleagues
// they name (creator, members, participants) must own the source address.
#include <QString>
#include <functional>
#include <optional>

class TPeerSenderCheck {
public:
    // The recorded address of a colleague of the directory; nullopt when the id is none.
    using TAddressOf = std::function<std::optional<QString>(const QString& id)>;

    void SetAddressLookup(TAddressOf lookup) { m_addressOf = std::move(lookup); }

    // Empty when the packet may pass; otherwise why it is refused (for the log).
    QString Refusal(quint8 code, const QString& body, const QString& sourceAddress) const;

private:
    bool FromColleague(const QString& id, const QString& sourceAddress) const;

    TAddressOf m_addressOf;
};
