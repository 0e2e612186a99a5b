// Tform_main: the skin colours: the strip (TSkinStrip) that chooses one, the pictures of
// the chosen colour, and telling the chat windows.
#include "mainwindow/w_main.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "mainwindow/MainPages.h"
#include "mainwindow/SkinStrip.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

void Tform_main::BuildSkinStrip()
{
    m_skinStrip = new TSkinStrip(this, Panel_top);
    m_skinStrip->setObjectName(QStringLiteral("SkinStrip"));
    // Clicking the search box frame also closes the colour list.
    connect(m_skinStrip, &TSkinStrip::colourChosen, this,
            [this](const QString& colour) { ChooseSkin(colour); });
    if (SearchBox)
        connect(SearchBox.get(), &TQuickSearchBox::frameClicked, this, [this] { ShowSkinList(false); });
}

void Tform_main::ShowSkinList(bool show)
{
    if (m_skinStrip)
        m_skinStrip->Show(show);
}

void Tform_main::ChooseSkin(const QString& colour)
{
    // The colour is applied, the tab pictures are redrawn with tag -1, and then the list is
    // closed.
    ApplySkin(colour);
    DrawTabPictures(colour, -1);
    ShowSkinList(false);
}

void Tform_main::SkinApplied(const QString& colour)
{
    // The colour is written to the user's ini file only when both a user name and a user folder
    // are known, but the in-memory preference is always updated.
    if (CurrentAccount().Client && !CurrentAccount().Client->UserName.isEmpty() &&
        !CurrentAccount().UserDir.isEmpty()) {
        TIniFile ini(usercfg::PathIn(CurrentAccount().UserDir));
        ini.WriteString(QStringLiteral("CurrentConfig"), QStringLiteral("CurrentSkinColor"), colour);
    }
    CurrentAccount().Prefs.CurrentSkinColor = colour;
    BroadcastSkinChanged(colour);
    DrawTabPictures(colour, -1);
    // Without account data no skin pictures can be read, so the strip, title and search pictures
    // stay as they were.
    if (!CurrentAccount().Data)
        return;
    const TSkinData& skin = CurrentAccount().Data->spSkinData1;
    if (m_skinStrip)
        if (const QString strip = skin.Picture(QStringLiteral("SkinStrip")); QFile::exists(strip))
            m_skinStrip->SetPicture(QPixmap(strip));
    if (const QString title = skin.Picture(QStringLiteral("ImageTitle")); QFile::exists(title))
        LoadTitlePicture(title);
    if (SearchBox)
        SearchBox->SetFramePictures(skin.Picture(QStringLiteral("ImageFindLeft")),
                                    skin.Picture(QStringLiteral("ImageFindCenter")),
                                    skin.Picture(QStringLiteral("ImageFindRight")));
}

bool Tform_main::LoadTitlePicture(const QString& path)
{
    QPixmap picture;
    // A missing or unreadable file returns false and leaves TitlePicture and the panel's palette
    // unchanged.
    if (!QFile::exists(path) || !picture.load(path))
        return false;
    TitlePicture = picture;
    QPalette pal = Panel_top->palette();
    // The picture is stretched to the panel size but never below 240 by 24; for example, a 200 by
    // 30 panel gets a 240 by 30 picture.
    pal.setBrush(QPalette::Window, QBrush(picture.scaled(Panel_top->size().expandedTo(QSize(240, 24)))));
    Panel_top->setPalette(pal);
    Panel_top->setAutoFillBackground(true);
    return true;
}

void Tform_main::AddEmptyNotes()
{
    AddEmptyDirectoryNotes(Bars);
}
