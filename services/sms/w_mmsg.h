#pragma once
// 专项短信: the preview of a personalised message. The template is merged over the receivers
// and every receiver's content is shown with its length and parts; the template may be edited
// and handed back.
#include "services/sms/MergeMessages.h"

#include <QDialog>

class QPlainTextEdit;
class QTableView;
class TReceivers;

class TF_MMsg : public QDialog {
    Q_OBJECT
public:
    explicit TF_MMsg(QWidget* owner = nullptr);

    TReceivers* Receivers = nullptr; // the caller's, not owned
    QString Template;
    QList<sms::TMergeField> Fields;
    sms::TMergeSource Source;

    QPlainTextEdit* Memo1 = nullptr;
    QTableView* GroupUsers = nullptr;

    // Merges, fills the list and shows the dialog modally.
    int Execute();
    // Merges and fills the list without showing (what Execute does first).
    void Prepare();
    QString EditedTemplate() const;
    // "n字 m条": the trimmed content's length and its parts for the number's carrier class.
    static QString Description(const QString& number, const QString& content);
};
