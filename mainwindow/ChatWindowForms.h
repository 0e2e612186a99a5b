#pragma once
// TChatForms: the session's IChatForms over the chat windows' rich forms
// (conversations/ConversationServices.h).
#include "session/ChatForms.h"

class TChatForms : public IChatForms {
public:
    QByteArray RichFormFromPlainText(const QString& plain) const override;
    QByteArray AutoReplyForm(const QString& text) const override;
    QByteArray NoticeForm(const QString& text) const override;
    bool IsOfflineNotice(const QString& plain, const QByteArray& content) const override;
};

// The one set of the chat windows' rich forms the session's objects are given (it keeps no state).
const IChatForms& ChatWindowForms();
