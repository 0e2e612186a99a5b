// Tform_main: what becomes of a received conversation message (commands 29 and 30): system
// notices, window shakes, chat lines stored in the log and added to the conversations for
// the open window, the preview, or unread with the sender's node flashing and the pending
// list; the automatic reply and the sound.
#include "mainwindow/w_main.h"

#include "mainwindow/ChatOpener.h"
#include "mainwindow/ChatRouter.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/WindowMessages.h"
#include "platform/ui/w_messagebox.h"
#include "session/Conversations.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

void Tform_main::WireChatRouter()
{
    m_router = new TChatRouter(Bars, this);
    m_router->setObjectName(QStringLiteral("ChatRouter"));
    m_router->SetSession(Session.get());
    connect(Session.get(), &TSession::messageReceived, m_router, &TChatRouter::Receive);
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
    connect(m_router, &TChatRouter::shakeReceived, this, &Tform_main::ShowWindowShake);
    connect(m_router, &TChatRouter::soundDue, this, &Tform_main::PlayNewMessageSound);
    connect(m_router, &TChatRouter::contactActive, this,
            [this](const QString& id) { AddRecentContact(nullptr, id, true); });
    connect(m_router, &TChatRouter::openDue, this, [this](const QString& key, int kind) {
        PostRecord(HandleOf(this), WM_OPEN_TALK, std::make_unique<QString>(key), kind);
    });
    connect(m_router, &TChatRouter::pendingDue, this,
            [this](int imageIndex, TBarNode* node) { AddPending(imageIndex, node); });
}

void Tform_main::ReceiveFriendMessage(const TIncomingMessage& message)
{
    if (m_router)
        m_router->ReceiveFriendMessage(message);
}

void Tform_main::ReceiveMeetingMessage(const TIncomingMessage& message)
{
    if (m_router)
        m_router->ReceiveMeetingMessage(message);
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
    if (m_opener)
        m_opener->ShowWindowShake(senderId);
}

void Tform_main::PlayNewMessageSound()
{
    const QString file =
        NewMessageSoundFile(UserPrefs.AlertEnableSoundOnNewMsg, UserPrefs.SoundFile, ProgramDir);
    if (!file.isEmpty() && PlaySoundFile)
        PlaySoundFile(file);
}

void Tform_main::AddRecentContact(TBarNode* group, const QString& id, bool store)
{
    if (RecentContacts)
        RecentContacts->Add(group, id, store, LocalDatabase);
}

namespace {
// Another dialog is on the screen (a modal one, or any dialog box the user is answering).
bool AnotherDialogShown()
{
    if (QApplication::activeModalWidget())
        return true;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible())
            return true;
    return false;
}
} // namespace

void Tform_main::OfferSessionCleanup()
{
    // Asked at most once a session, and never over another dialog: then it waits.
    if (!QvClient || SessionCleanupAskedFor == QvClient->UserId || !UserPrefs.EnableClearSession)
        return;
    if (AnotherDialogShown()) {
        QTimer::singleShot(SessionCleanupRetryMs, this, [this] { OfferSessionCleanup(); });
        return;
    }
    SessionCleanupAskedFor = QvClient->UserId;
    InactiveSessions.clear();
    TBarNode* group = Bars.MeetingBar->FindGroupByCaption(QStringLiteral("多人会话"));
    if (!group)
        return;
    QStringList ids;
    for (int i = 0; i < group->ChildCount(); ++i)
        if (const TMeetingData* chat = AsMeeting(group->Child(i)->Data.ItemData))
            ids << chat->Name;
    bool ok = true;
    InactiveSessions =
        FindInactiveChats(LocalDatabase, ids, UserPrefs.ClearSessionDay, AppClock().now(), &ok);
    if (!ok || InactiveSessions.isEmpty())
        return;
    // Modal to the main window only: chat windows and other dialogs keep their input.
    auto* box = new TForm_messagebox(this);
    box->setObjectName(QStringLiteral("SessionCleanupQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->SetOkOnly(false);
    box->label1->setText(
        QStringLiteral("您有%1天没活动的多人会话，是否自动清除？").arg(UserPrefs.ClearSessionDay));
    connect(box, &QDialog::finished, this, [this](int answer) {
        switch (answer) {
        case TForm_messagebox::AnswerYes:
            DeleteInactiveSessions();
            break;
        case TForm_messagebox::AnswerDoNotRemind:
            TIniFile(usercfg::PathIn(UserDir))
                .WriteInteger(usercfg::Section, QStringLiteral("EnableClearSession"), 0);
            UserPrefs.EnableClearSession = false;
            break;
        default:
            break;
        }
    });
    box->open();
}

void Tform_main::DeleteInactiveSessions()
{
    TBarNode* group = Bars.MeetingBar->FindGroupByCaption(QStringLiteral("多人会话"));
    if (!group || !QvClient)
        return;
    const QString own = QvClient->UserId;
    for (int i = 0; i < group->ChildCount(); ++i) {
        const TMeetingData* chat = AsMeeting(group->Child(i)->Data.ItemData);
        if (!chat || !InactiveSessions.contains(chat->Name + u','))
            continue;
        const QString creator = chat->IdList.section(u',', 0, 0).trimmed();
        auto action = std::make_unique<TQvCreateMeetingAction>(QvClient);
        action->Command = creator == own ? 2 : 1;
        action->MeetingType = 1;
        action->View = chat->Title;
        action->SetMeetingName(chat->Name);
        action->SetCreatorId(creator.toLongLong());
        action->RemovedMembers = own + u',';
        action->FinalMembers = chat->IdList;
        QvClient->PostAction(std::move(action));
    }
}
