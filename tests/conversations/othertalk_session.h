#pragma once
// A signed-in program for the chat tests: the data module and the main window of one
// account against the test communication server, in a home folder of its own with the
// skins and the built-in faces beside it.
#include "conversations/URichEdit.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/QvDb.h"
#include "mainwindow/w_main.h"
#include "session/UserSettings.h"
#include "tests/support/client/MainSession.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTextBrowser>
#include <QTextEdit>
#include <functional>

inline bool PumpUntil(const std::function<bool()>& cond, int ms)
{
    return clienttest::WaitFor(cond, ms);
}

struct TChatSession : clienttest::TMainSession {
    // Signs the account in until the colleague is listed; false on failure.
    bool SignIn(const QString& account, quint16 serverPort, int waitMs, qint64 colleague)
    {
        if (!Prepare(serverPort))
            return false;
        AddShipped(QStringLiteral("face"));
        const bool in = TMainSession::SignIn(
            account, serverPort, [&] { return Colleague(colleague) != nullptr; }, waitMs);
        CurrentAccount().Prefs.AutoOpenTalkOther = false;
        return in;
    }

    void Close()
    {
        // Deleting one window may take others with it: hold them by guarded pointers.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TTalkWindow*>(w))
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        SignOut();
    }

    TBarNode* Colleague(qint64 id) const
    {
        return form->Bars.ColleagueBar->FindMemberNode(QString::number(id));
    }
    // Opens the colleague's window from the directory and returns it.
    TForm_othertalk* Open(qint64 id)
    {
        TBarNode* node = Colleague(id);
        if (!node)
            return nullptr;
        form->OpenFriendTalk(form->Bars.ColleagueBar, node);
        return Window(id);
    }
    TForm_othertalk* Window(qint64 id) const
    {
        return qobject_cast<TForm_othertalk*>(
            WindowOf(CurrentAccount().Data->OpenWindows.Find(QString::number(id))));
    }
    // 聊天记录 rows with the colleague (会议ID "0").
    int Rows(qint64 id) const
    {
        const TDbRows r = CurrentAccount().Database->Query(
            CurrentAccount().Database->LogConnection,
            QStringLiteral("select count(*) as n from 聊天记录 where 好友ID=? and 会议ID='0'"),
            {QString::number(id)});
        return r.ok && !r.isEmpty() ? r.value(0, QStringLiteral("n")).toInt() : -1;
    }
};

// The user values of the pictures of a display, in order.
inline QList<int> PictureValues(QTextEdit* display)
{
    QList<int> values;
    for (const ObjectPosition& p : GetObjectPositions(display))
        values << p.userValue;
    return values;
}
