#include "mainwindow/SessionCleanup.h"

#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/ui/w_messagebox.h"
#include "session/Session.h"
#include "session/UserSettings.h"
#include "session/directory/QuietChats.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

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

TSessionCleanup::TSessionCleanup(QWidget* owner, TGroupBarModel* meetings)
    : QObject(owner), m_owner(owner), m_meetings(meetings)
{
}

void TSessionCleanup::Offer()
{
    if (!CurrentAccount().Client || !m_meetings || m_askedFor == CurrentAccount().Client->UserId ||
        !CurrentAccount().Prefs.EnableClearSession)
        return;
    // Nor while the person works in another window of the client: a box modal to the main
    // window brings the main window forward with it, over that window.
    const QWidget* active = QApplication::activeWindow();
    if (AnotherDialogShown() || (active && active->isVisible() && m_owner && active != m_owner->window())) {
        QTimer::singleShot(RetryMs, this, [this] { Offer(); });
        return;
    }
    m_askedFor = CurrentAccount().Client->UserId;
    bool ok = true;
    m_candidates = quietchats::Find(*m_meetings, CurrentAccount().Database,
                                    CurrentAccount().Prefs.ClearSessionDay, AppClock().now(), &ok);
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
    if (TSession* session = CurrentSession(); session && m_meetings)
        quietchats::Leave(*m_meetings, *session, m_candidates);
}
