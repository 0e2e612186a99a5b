/*
 * Packs the two texts of a window message into a TMessageTexts record owned by the event, sends or
 * posts that event through the window-message layer, and lets the receiver take the record back
 * out.
 */
#include "platform/TalkMessages.h"

namespace {

std::unique_ptr<TWindowMessageEvent> makeEvent(unsigned msg, const QString& wText, const QString& lText,
                                               LPARAM lParam)
{
    auto texts = std::make_unique<TMessageTexts>(TMessageTexts{wText, lText});
    // wParam is always 0; the texts travel only in the record.
    return std::make_unique<TWindowMessageEvent>(
        msg, 0, lParam, std::make_unique<TMessageRecord<TMessageTexts>>(std::move(texts)));
}

} // namespace

LPARAM SendTextMessage(HWND window, unsigned msg, const QString& wText, const QString& lText, LPARAM lParam)
{
    auto event = makeEvent(msg, wText, lText, lParam);
    return detail::sendEvent(window, *event);
}

bool PostTextMessage(HWND window, unsigned msg, const QString& wText, const QString& lText, LPARAM lParam)
{
    return detail::postEvent(window, makeEvent(msg, wText, lText, lParam));
}

TMessageTexts TakeMessageTexts(TWindowMessageEvent& message)
{
    // When the message holds no TMessageTexts record, both texts come back empty.
    if (auto texts = message.TakeRecord<TMessageTexts>())
        return *texts;
    return {};
}
