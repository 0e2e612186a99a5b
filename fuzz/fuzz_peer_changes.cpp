// Bodies that reach the client from peers and the server as outside bytes: the sender
// check of a peer packet (every peer command), the id lists of meeting and vote changes,
// the profile fragment filter and the vote count of reply 144. The first byte picks the
// command; the rest is the body in code page 936.
#include "core/ContactRecords.h"
#include "core/IdList.h"
#include "core/ProfileFragment.h"
#include "platform/Gbk.h"
#include "session/PeerSenderCheck.h"
#include "session/commands/VoteState.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const quint8 codes[] = {24, 26, 29, 30, 43, 144};
    const quint8 code = codes[data[0] % sizeof(codes)];
    const QString body =
        gbk::decode(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));

    TPeerSenderCheck check;
    check.SetAddressLookup([](const QString& id) -> std::optional<QString> {
        if (id.size() % 2)
            return QStringLiteral("10.1.0.1");
        return std::nullopt;
    });
    (void)check.Refusal(code, body, QStringLiteral("10.1.0.1"));

    const QStringList ids = idlist::SplitUnique(body);
    (void)idlist::MemberList(body, ids.value(0));
    (void)idlist::Remove(body, ids.value(1));
    (void)profilefragment::HasChange(profilefragment::WithoutPassword(body));

    TTicketData vote;
    vote.IdList = idlist::Join(ids.mid(0, 8));
    vote.Describe = body.left(64);
    (void)TallyVotes(vote, body, ids.value(0));
    return 0;
}
