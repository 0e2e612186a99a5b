// The organisation (kind 1) and the meeting-room, chat and vote lists (kinds 2, 3, 6) as
// the directory loads them; the first byte picks the kind, the rest is the document in
// code page 936. Each document is loaded twice: a first load and a reload.
#include "fuzz/FuzzDirectory.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int kinds[] = {listkind::Organisation, listkind::MeetingRooms, listkind::Chats,
                                listkind::Votes};
    if (size < 1)
        return 0;
    fuzzsupport::InitApp();
    static const TDirectoryImages small = BuildSmallImageList();
    const int kind = kinds[data[0] % std::size(kinds)];
    const QByteArray text = fuzzsupport::Bytes(data + 1, size - 1);
    TUCGroupBar bar;
    bar.SetSmallImages(&small);
    bar.SetSortEnabled(true);
    if (bar.Model()->LoadList(text, kind))
        bar.Model()->LoadList(text, kind);
    return 0;
}
