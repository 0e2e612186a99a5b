/*
 * Builds a top-level, stay-on-top, non-modal window that shows one colleague's details read-only:
 * text values in line edits on two tabs and the sex in a disabled combo box. Each line edit is
 * recorded with its caption in m_fields, so FieldText can find a value by its label. Key presses
 * on every field pass through eventFilter, which swallows them on the combo box and turns Ctrl+C
 * on a line edit into a clipboard copy. Closing the window deletes it.
 */
#include "mainwindow/w_viewfriend.h"

#include "core/DisplayBounds.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TForm_viewfriend::TForm_viewfriend(const command::TColleagueDetails& details, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint)
{
    // The window frees itself on close, so after Button2Click's close() no pointer to it may still
    // be used.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(QStringLiteral("查看详细资料"));
    resize(327, 219);
    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    layout->addWidget(Tabs);

    const auto addRow = [this](QWidget* page, QFormLayout* form, const QString& caption,
                               const QString& value) {
        // The whole value is what the user asked for, within the bound of any shown value.
        auto* edit = new QLineEdit(displaybounds::Bounded(value, displaybounds::WholeChars), page);
        edit->setReadOnly(true);
        // Puts the cursor at the start so a long value shows its beginning, not its end.
        edit->setCursorPosition(0);
        // Routes this field's key presses through eventFilter, where Ctrl+C is handled.
        edit->installEventFilter(this);
        form->addRow(caption, edit);
        // Entries keep the order they were added; FieldText returns the first caption match.
        m_fields.append({caption, edit});
    };
    const auto closeButton = [this](QWidget* page, QFormLayout* form) {
        auto* button = new QPushButton(QStringLiteral("关闭"), page);
        connect(button, &QPushButton::clicked, this, [this] { Button2Click(); });
        form->addRow(button);
    };

    auto* basic = new QWidget(Tabs);
    auto* basicForm = new QFormLayout(basic);
    addRow(basic, basicForm, QStringLiteral("用户号码"), details.Id);
    addRow(basic, basicForm, QStringLiteral("用户昵称"), details.NickName);
    addRow(basic, basicForm, QStringLiteral("姓名"), details.Name);
    m_sex = new QComboBox(basic);
    m_sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    // Female true selects index 1, "女"; otherwise index 0, "男".
    m_sex->setCurrentIndex(details.Female ? 1 : 0);
    m_sex->setEnabled(false);
    m_sex->installEventFilter(this);
    basicForm->addRow(QStringLiteral("性别"), m_sex);
    addRow(basic, basicForm, QStringLiteral("部门"), details.Department);
    addRow(basic, basicForm, QStringLiteral("职务"), details.Post);
    closeButton(basic, basicForm);
    Tabs->addTab(basic, QStringLiteral("基本资料"));

    auto* contact = new QWidget(Tabs);
    auto* contactForm = new QFormLayout(contact);
    addRow(contact, contactForm, QStringLiteral("电子邮件"), details.Email);
    addRow(contact, contactForm, QStringLiteral("电话号码"), details.Phone);
    addRow(contact, contactForm, QStringLiteral("手机号码"), details.Mobile);
    addRow(contact, contactForm, QStringLiteral("传真号码"), details.Fax);
    addRow(contact, contactForm, QStringLiteral("应急电话"), details.EmergencyPhone);
    closeButton(contact, contactForm);
    Tabs->addTab(contact, QStringLiteral("联系方法"));
}

void TForm_viewfriend::showEvent(QShowEvent* event)
{
    // Each show starts on the basic tab, even if the contact tab was open before.
    Tabs->setCurrentIndex(0);
    QWidget::showEvent(event);
}

bool TForm_viewfriend::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Returning true consumes every key press, so the disabled combo box never sees keys.
        if (watched == m_sex)
            return true; // ComboBox1KeyPress: dropped
        auto* key = static_cast<QKeyEvent*>(event);
        auto* edit = qobject_cast<QLineEdit*>(watched);
        // Modifiers must be exactly Ctrl, so Ctrl+Shift+C is not caught; with nothing selected the
        // clipboard is set to an empty text. Returning true keeps the line edit from handling the
        // key itself.
        if (edit && key->key() == Qt::Key_C && key->modifiers() == Qt::ControlModifier) {
            QGuiApplication::clipboard()->setText(edit->selectedText());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString TForm_viewfriend::FieldText(const QString& caption) const
{
    for (const auto& [name, edit] : m_fields)
        if (name == caption)
            return edit->text();
    // No field has this caption.
    return {};
}

QString TForm_viewfriend::SexText() const
{
    return m_sex->currentText();
}

void TForm_viewfriend::Button2Click()
{
    close();
}
