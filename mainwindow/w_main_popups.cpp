// Tform_main: the hover card of the directory trees and the balance pop-up, made by
// TDirectoryCards.
#include "mainwindow/w_main.h"

#include "mainwindow/CardIcons.h"
#include "mainwindow/DirectoryCards.h"
#include "mainwindow/DirectoryCommands.h"

#include <QToolButton>

void Tform_main::WirePopups()
{
    m_cards = new TDirectoryCards(this, Bars, *m_directoryActions);
    m_cards->setObjectName(QStringLiteral("DirectoryCards"));
    m_cards->Attach(m_directoryCommands->Menus());
    auto* icons = new TCardIcons(
        this, Bars,
        {[this] { ShowSkinList(false); },
         [this](const QString& feature) { return m_directoryCommands->CheckFeature(feature); }});
    icons->setObjectName(QStringLiteral("CardIcons"));
    icons->Attach();
    // The one balance button: hovering shows the balances, a click asks for new ones.
    spSkinSpeedButton2 = m_cards->AddBalanceButton(Panel_top);
    connect(spSkinSpeedButton2, &QToolButton::clicked, this,
            [this] { Launch(QStringLiteral("spSkinSpeedButton2Click")); });
}

void Tform_main::HideHoverCard()
{
    if (m_cards)
        m_cards->Hide();
}
