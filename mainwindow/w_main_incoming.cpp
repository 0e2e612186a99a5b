// Tform_main: what becomes of a received conversation message (commands 29 and 30): system
// notices, window shakes, chat lines stored in the log and added to the conversations for
// the open window, the preview, or unread with the sender's node flashing and the pending
// list (all by the session's chat router); the automatic reply and the sound.
#include "mainwindow/w_main.h"

#include "mainwindow/ChatOpener.h"
#include "mainwindow/ChatWindowForms.h"
#include "mainwindow/NewMessageSound.h"
#include "mainwindow/SessionCleanup.h"
#include "session/ChatRouter.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "platform/ui/WindowPlacement.h"
#include "platform/ui/w_messagebox.h"
#include "session/Conversations.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

void Tform_main::WireChatRouter()
{
    // The router puts unread lines on the pending list itself: the list resolves them in the
    // same directories.
    PendingMessages.SetDirectories(Bars.ColleagueBar->Model(), Bars.MeetingBar->Model());
    m_router =
        new TChatRouter(*Bars.ColleagueBar->Model(), *Bars.MeetingBar->Model(), ChatWindowForms(), this);
    m_router->setObjectName(QStringLiteral("ChatRouter"));
    m_router->SetSession(Session.get());
    connect(Session.get(), &TSession::messageReceived, m_router, &TChatRouter::Receive);
    connect(Session.get(), &TSession::messageUnhandled, m_router, &TChatRouter::ReceiveFailed);
    connect(m_router, &TChatRouter::inboxNoticeStored, this,
            [this] { buttonnotread->setText(QString::number(buttonnotread->text().toInt() + 1)); });
    connect(m_router, &TChatRouter::phoneTextArrived, this, [this](int count) {
        if (auto* history = findChild<QToolButton*>(QStringLiteral("spSkinSpeedButton1")))
            history->setText(QStringLiteral("历史(%1)").arg(count));
    });
    connect(m_router, &TChatRouter::toastDue, this,
            [this](const QString& title, const QString& text, const QString& link) {
                if (ShowToast)
                    ShowToast(title, text, link);
            });
    connect(m_router, &TChatRouter::forcedOffline, this, [this] { ChangePresence(1); });
    connect(m_router, &TChatRouter::historyUnsaved, this,
            [this](const QString& text) { TSkinMessage::Notify(this, text, TMessageKind::Warning); });
    connect(m_router, &TChatRouter::lineUnhandled, this,
            [this](const QString& text) { TSkinMessage::Notify(this, text, TMessageKind::Warning); });
    connect(m_router, &TChatRouter::shakeReceived, this, &Tform_main::ShowWindowShake);
    m_sound = new TNewMessageSound(this, [this](const QString& file) {
        if (PlaySoundFile)
            PlaySoundFile(file);
    });
    connect(m_router, &TChatRouter::soundDue, this, &Tform_main::PlayNewMessageSound);
    connect(m_router, &TChatRouter::contactActive, this,
            [this](const QString& id) { AddRecentContact(nullptr, id, true); });
    connect(m_router, &TChatRouter::openDue, this, [this](const QString& key, int kind) {
        PostRecord(HandleOf(this), WM_OPEN_TALK, std::make_unique<QString>(key), kind);
    });
    // Opened after the push is handled, as openDue's chats are.
    connect(
        m_router, &TChatRouter::unlistedChatDue, this,
        [this](const QString& senderId) {
            const placement::TOpenedByItself byItself;
            if (m_opener)
                m_opener->OpenUnlistedTalk(senderId);
        },
        Qt::QueuedConnection);
}

void Tform_main::ColleaguesLoaded()
{
    if (m_router)
        m_router->ColleaguesLoaded();
}

void Tform_main::ReleaseHeldMeetingRecords()
{
    if (m_router)
        m_router->ReleaseHeldMeetingRecords();
}

void Tform_main::DeliverLine(const QString& key, TChatLine line, TBarNode* node, bool previewable,
                             bool autoOpen)
{
    if (m_router)
        m_router->DeliverLine(key, std::move(line), node, previewable, autoOpen);
}

void Tform_main::ShowWindowShake(const QString& senderId)
{
    const placement::TOpenedByItself byItself; // a colleague's shake, not the person's doing
    if (m_opener)
        m_opener->ShowWindowShake(senderId);
}

void Tform_main::PlayNewMessageSound()
{
    if (m_sound)
        m_sound->Request();
}

void Tform_main::AddRecentContact(TBarNode* group, const QString& id, bool store)
{
    if (RecentContacts)
        RecentContacts->Add(group, id, store, CurrentAccount().Database);
}

void Tform_main::OfferSessionCleanup()
{
    if (m_cleanup)
        m_cleanup->Offer();
}
