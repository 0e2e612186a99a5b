// TTalkWindow: the input box's tools shared by every chat window, "字体" and "插入图片".
#include "conversations/TalkWindow.h"

#include "conversations/URichEdit.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "platform/IniFile.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QTextEdit>

namespace {

// The style list of the font keys: "[fsBold,fsItalic,fsUnderline,fsStrikeOut]", those present.
QString FontStyleText(const QFont& font)
{
    QStringList styles;
    if (font.bold())
        styles << QStringLiteral("fsBold");
    if (font.italic())
        styles << QStringLiteral("fsItalic");
    if (font.underline())
        styles << QStringLiteral("fsUnderline");
    if (font.strikeOut())
        styles << QStringLiteral("fsStrikeOut");
    return u'[' + styles.join(u',') + u']';
}

} // namespace

void TTalkWindow::ChooseInputFont()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, memo_talk->currentFont(), this, QStringLiteral("字体"));
    if (ok)
        ApplyInputFont(font);
}

void TTalkWindow::ApplyInputFont(const QFont& font)
{
    memo_talk->setFont(font);
    memo_talk->setCurrentFont(font);
    if (DataModule1)
        DataModule1->ChatFont = font;
    if (UserDir.isEmpty())
        return;
    TIniFile ini(UserDir + QStringLiteral("User.cfg"));
    const QString section = QStringLiteral("CurrentConfig");
    ini.WriteString(section, QStringLiteral("FontName"), font.family());
    ini.WriteInteger(section, QStringLiteral("FontSize"), font.pointSize());
    ini.WriteString(section, QStringLiteral("FontStyle"), FontStyleText(font));
}

void TTalkWindow::InsertPictureFile()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), PictureFileFilter());
    if (!file.isEmpty())
        InsertPictureObject(memo_talk, file, 0);
    memo_talk->setFocus();
}
