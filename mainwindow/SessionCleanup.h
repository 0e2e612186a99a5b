#pragma once
// The clean-up of quiet multi-person chats offered once a session after sign-in: the chats
// quiet for more than ClearSessionDay days (session/directory/QuietChats.h) are offered for
// clearing; on "yes" the user leaves each. "Do not remind me" switches the
// offer off for the account.
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;
class TGroupBarModel;

class TSessionCleanup : public QObject {
    Q_OBJECT
public:
    TSessionCleanup(QWidget* owner, TGroupBarModel* meetings);

    // Asks once a session (never over another dialog: then it waits RetryMs and tries again).
    void Offer();
    int RetryMs = 20000;

    // The candidates found by the last offer: chat ids, each followed by ",".
    const QString& Candidates() const { return m_candidates; }
    // Leaves or deletes every candidate still in the directory.
    void DeleteInactiveSessions();

private:
    QWidget* m_owner;
    TGroupBarModel* m_meetings;
    QString m_candidates;
    QString m_askedFor; // the account already asked in this session
};
