/*
 * Builds a read-only window with one colleague's details. Each field is a read-only line edit in a
 * form layout, kept with its caption so that FieldText can look it up later. Sex is shown in a
 * disabled two-item combo box.
 */
#include "mainwindow/ColleagueDetailsView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

TColleagueDetailsView::TColleagueDetailsView(const TColleagueDetails& details, QWidget* owner)
    : QWidget(owner, Qt::Window)
{
    // Closing the window frees it, so each reply's window lives only as long as it is shown.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(QStringLiteral("查看好友"));
    auto* form = new QFormLayout(this);
    const QPair<QString, QString> rows[] = {
        {QStringLiteral("帐号："), details.Id},       {QStringLiteral("姓名："), details.Name},
        {QStringLiteral("昵称："), details.NickName}, {QStringLiteral("部门："), details.Department},
        {QStringLiteral("职务："), details.Post},     {QStringLiteral("电子邮件："), details.Email},
        {QStringLiteral("电话："), details.Phone},    {QStringLiteral("手机："), details.Mobile},
        {QStringLiteral("传真："), details.Fax},      {QStringLiteral("应急电话："), details.EmergencyPhone},
    };
    for (const auto& [caption, value] : rows) {
        auto* edit = new QLineEdit(value, this);
        edit->setReadOnly(true);
        form->addRow(caption, edit);
        m_fields.append({caption, edit});
    }
    m_sex = new QComboBox(this);
    m_sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    // Index 1 is 女 and 0 is 男, matching the order the items were added.
    m_sex->setCurrentIndex(details.Female ? 1 : 0);
    m_sex->setEnabled(false);
    form->addRow(QStringLiteral("性别："), m_sex);
}

QString TColleagueDetailsView::FieldText(const QString& caption) const
{
    // Compares the exact caption, colon included, and returns the first match; an unknown caption
    // gives an empty string.
    for (const auto& [name, edit] : m_fields)
        if (name == caption)
            return edit->text();
    return {};
}

QString TColleagueDetailsView::SexText() const
{
    return m_sex->currentText();
}
