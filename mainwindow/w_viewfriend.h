#pragma once
// TForm_viewfriend, "查看详细资料": one colleague's details as a details reply (125) gave
// them, on two tabs, read-only. Never modal: the reply arrives on the session's receive
// path, which must not wait for a modal loop. Each reply opens a window of its own, owned
// by the main window and freed when closed.
#include "session/commands/ColleagueDetails.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QTabWidget;

class TForm_viewfriend : public QWidget {
    Q_OBJECT
public:
    TForm_viewfriend(const command::TColleagueDetails& details, QWidget* owner);

    // The shown text of one field by its label ("姓名", "手机号码", ...); empty when unknown.
    QString FieldText(const QString& caption) const;
    QString SexText() const;
    QTabWidget* Tabs = nullptr;

    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPair<QString, QLineEdit*>> m_fields;
    QComboBox* m_sex = nullptr;
};
