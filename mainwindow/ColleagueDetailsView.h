#pragma once
// A read-only window with the details of one colleague (reply 125). It is shown without
// being modal: the reply arrives on the session's receive path, which must never wait for
// a modal loop. Each reply opens a window of its own, owned by the main window and freed
// when closed.
#include "mainwindow/ServerDispatch.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

class TColleagueDetailsView : public QWidget {
    Q_OBJECT
public:
    TColleagueDetailsView(const TColleagueDetails& details, QWidget* owner);

    // The shown text of one field by its caption ("姓名：", …); empty when unknown.
    QString FieldText(const QString& caption) const;
    QString SexText() const;

private:
    QList<QPair<QString, QLineEdit*>> m_fields;
    QComboBox* m_sex = nullptr;
};
