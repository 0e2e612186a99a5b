// TTalkWindow: the tools shared by every chat window: "字体", "插入图片" and "发送短信" to all.
#include "conversations/TalkWindow.h"

#include "conversations/URichEdit.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "session/ChatRequests.h"
#include "session/UserSettings.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QTextEdit>

void TTalkWindow::ChooseInputFont()
{
    bool ok = false;
    const QFont font =
        QFontDialog::getFont(&ok, CurrentAccount().ChatFont.ToFont(), this, QStringLiteral("字体"));
    if (!ok)
        return;
    QColor colour =
        QColorDialog::getColor(CurrentAccount().ChatFont.ToColor(), this, QStringLiteral("字体颜色"));
    if (!colour.isValid())
        colour = CurrentAccount().ChatFont.ToColor();
    ApplyInputFont(font, colour);
}

void TTalkWindow::ApplyInputFont(const QFont& font, const QColor& colour)
{
    TChatFont chosen;
    chosen.Color = TChatFont::StoredFromColor(colour);
    chosen.Name = font.family();
    chosen.Size = font.pointSize();
    chosen.Bold = font.bold();
    chosen.Italic = font.italic();
    chosen.Underline = font.underline();
    chosen.StrikeOut = font.strikeOut();
    CurrentAccount().ChatFont = chosen;
    if (CurrentAccount().Data)
        CurrentAccount().Data->ChatFont = chosen.ToFont();
    ApplyChatFont();
    if (CurrentAccount().UserDir.isEmpty())
        return;
    TIniFile ini(CurrentAccount().UserDir + QStringLiteral("User.cfg"));
    const QString section = QStringLiteral("CurrentConfig");
    ini.WriteString(section, QStringLiteral("FontName"), chosen.Name);
    ini.WriteInteger(section, QStringLiteral("FontSize"), chosen.Size);
    ini.WriteInteger(section, QStringLiteral("FontColor"), chosen.Color);
    ini.WriteString(section, QStringLiteral("FontStyle"), chosen.StyleText());
}

void TTalkWindow::ApplyChatFont()
{
    const QFont font = CurrentAccount().ChatFont.ToFont();
    m_inputFormat = QTextCharFormat();
    m_inputFormat.setFont(font);
    m_inputFormat.setForeground(CurrentAccount().ChatFont.ToColor());
    memo_talk->setFont(font);
    memo_talk->setCurrentCharFormat(m_inputFormat);
}

void TTalkWindow::KeepChatFontWhenEmpty()
{
    // A cleared input box (after a send) writes in the chat font and colour again.
    if (m_inputFormat.hasProperty(QTextFormat::ForegroundBrush) && memo_talk->document()->isEmpty() &&
        memo_talk->currentCharFormat() != m_inputFormat)
        memo_talk->setCurrentCharFormat(m_inputFormat);
}

void TTalkWindow::SendSmsToMembers()
{
    TTalkMemberList reachable;
    for (const TTalkMember& member : std::as_const(Members))
        if (MemberContact(member).Mobile.size() > 8)
            reachable.append(member);
    if (reachable.isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("无可发送手机号码"));
        return;
    }
    emit ChatRequests().sendSmsToColleagues(reachable.Ids());
}

void TTalkWindow::InsertPictureFile()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), PictureFileFilter());
    if (!file.isEmpty())
        InsertPictureObject(memo_talk, file, 0);
    memo_talk->setFocus();
}
