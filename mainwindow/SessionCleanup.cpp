#include "mainwindow/SessionCleanup.h"

#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/ui/w_messagebox.h"
#include "session/ChatLog.h"
#include "session/Session.h"
#include "session/UserSettings.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

namespace {

const QString GroupCaption = QStringLiteral("多人会话");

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

TSessionCleanup::TSessionCleanup(QWidget* owner, TUCGroupBar* meetings)
    : QObject(owner), m_owner(owner), m_meetings(meetings)
{
}

void TSessionCleanup::Offer()
{
    if (!CurrentAccount().Client || !m_meetings || m_askedFor == CurrentAccount().Client->UserId ||
        !CurrentAccount().Prefs.EnableClearSession)
        return;
    if (AnotherDialogShown()) {
        QTimer::singleShot(RetryMs, this, [this] { Offer(); });
        return;
    }
    m_askedFor = CurrentAccount().Client->UserId;
    m_candidates.clear();
    TBarNode* group = m_meetings->FindGroupByCaption(GroupCaption);
    if (!group)
        return;
    QStringList ids;
    for (int i = 0; i < group->ChildCount(); ++i)
        if (const TMeetingData* chat = AsMeeting(group->Child(i)->Data.ItemData))
            ids << chat->Name;
    bool ok = true;
    m_candidates = FindInactiveChats(CurrentAccount().Database, ids, CurrentAccount().Prefs.ClearSessionDay,
                                     AppClock().now(), &ok);
    if (!ok || m_candidates.isEmpty())
        return;
    // Modal to the main window only: chat windows and other dialogs keep their input.
    auto* box = new TForm_messagebox(m_owner);
    box->setObjectName(QStringLiteral("SessionCleanupQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->SetOkOnly(false);
    box->label1->setText(QStringLiteral("您有%1天没活动的多人会话，是否自动清除？")
                             .arg(CurrentAccount().Prefs.ClearSessionDay));
    connect(box, &QDialog::finished, this, [this](int answer) {
        switch (answer) {
        case TForm_messagebox::AnswerYes:
            DeleteInactiveSessions();
            break;
        case TForm_messagebox::AnswerDoNotRemind:
            TIniFile(usercfg::PathIn(CurrentAccount().UserDir))
                .WriteInteger(usercfg::Section, QStringLiteral("EnableClearSession"), 0);
            CurrentAccount().Prefs.EnableClearSession = false;
            break;
        default:
            break;
        }
    });
    box->open();
}

void TSessionCleanup::DeleteInactiveSessions()
{
    TBarNode* group = m_meetings ? m_meetings->FindGroupByCaption(GroupCaption) : nullptr;
    TSession* session = CurrentSession();
    if (!group || !session)
        return;
    const QString own = session->Client().UserId;
    for (int i = 0; i < group->ChildCount(); ++i) {
        const TMeetingData* chat = AsMeeting(group->Child(i)->Data.ItemData);
        if (!chat || !m_candidates.contains(chat->Name + u','))
            continue;
        const QString creator = chat->IdList.section(u',', 0, 0).trimmed();
        auto action = std::make_unique<TQvCreateMeetingAction>(&session->Client());
        action->Command = creator == own ? 2 : 1;
        action->MeetingType = 1;
        action->View = chat->Title;
        action->SetMeetingName(chat->Name);
        action->SetCreatorId(creator.toLongLong());
        action->RemovedMembers = own + u',';
        action->FinalMembers = chat->IdList;
        // Accepted: out of the directory, the creator and the members told.
        session->PostReported(std::move(action), TSession::TReport::Success);
    }
}
