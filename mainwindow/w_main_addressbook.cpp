// Tform_main: the address-book page. The page object (AddressBookPage.h) holds the tree's
// menus and commands; this file binds it to the signed-in account and to the contact
// editor, and loads the address book when the main interface opens.
#include "mainwindow/w_main.h"

#include "core/DataModule.h"
#include "core/QvDb.h"
#include "core/U_BaseClass.h"
#include "mainwindow/AddressBookPage.h"
#include "mainwindow/DateCn.h"
#include "mainwindow/DateCnCalendar.h"
#include "mainwindow/DirectoryCards.h"
#include "mainwindow/DirectoryCommands.h"
#include "mainwindow/HoverCard.h"
#include "mainwindow/uUCGroupBar.h"
#include "services/addressbook/AddressBookService.h"
#include "services/sms/SmsServices.h"

#include <QCursor>
#include <QMenu>

void Tform_main::BuildAddressBook()
{
    // LoadAddressBook and ReloadAddressBook use m_addressBook without a null check, so this page
    // must be built before mainUIEntered is emitted.
    m_addressBook = new TAddressBookPage(this, Bars.CustomerBar);
    m_addressBook->setObjectName(QStringLiteral("AddressBookPage"));
    // The editor gets the lunar-calendar hooks of this window: one turns a date into its lunar
    // text, the other opens the lunar date picker owned by the main window.
    m_addressBook->OpenEditor = [this](TAddressBook& book, int group, int recordNo) {
        TMobileEditorHooks hooks;
        hooks.LunarText = [](const QDate& date) { return LunarDateText(date); };
        hooks.PickLunarDate = [this](const QDate& shown, QDate* picked, QString* lunar) {
            return PickLunarDate(this, shown, picked, lunar);
        };
        OpenMobileEditor(this, book, group, recordNo, hooks);
    };
    m_addressBook->OpenSms = [this](const QList<std::shared_ptr<TCustomerUser>>& customers, int kindIndex) {
        // Null entries in the selection are skipped; each recipient carries the customer's mobile
        // number and the customer as item data.
        TRecipientList recipients;
        for (const auto& customer : customers)
            if (customer)
                recipients << TRecipient{customer->Mobile, TItemData(customer)};
        OpenSendSms(this, QStringLiteral("0"), recipients, false, kindIndex);
    };
    // These three flags read the current account each time they are asked, so they follow a change
    // of account and are false while there is no client.
    m_addressBook->NetFaxEnabled = [] {
        return CurrentAccount().Client && CurrentAccount().Client->NetFaxEnabled;
    };
    m_addressBook->VoiceSmsEnabled = [] {
        return CurrentAccount().Client && CurrentAccount().Client->VoiceSmsEnabled;
    };
    m_addressBook->PhoneEnabled = [] {
        return CurrentAccount().Client && CurrentAccount().Client->PhoneEnabled;
    };
    // With no directory commands every feature is allowed.
    m_addressBook->CheckFeature = [this](const QString& feature) {
        return !m_directoryCommands || m_directoryCommands->CheckFeature(feature);
    };
    // The page is the context object, so this load stops being called once the page is destroyed.
    connect(this, &Tform_main::mainUIEntered, m_addressBook, [this] { LoadAddressBook(); });
    // The customer card on hover; its "详细资料" opens the editor on the customer.
    Bars.CustomerBar->OnMemberHover = [this](TUCGroupBar*, TBarNode* node) {
        // Hovering a node that is not a customer, or hovering before the cards exist, shows
        // nothing.
        const TCustomerUser* customer = node ? AsCustomer(node->Data.ItemData) : nullptr;
        if (!customer || !m_cards)
            return;
        TForm_hint* card = m_cards->HoverCard();
        // Only the record number is captured, so the customer node is looked up again when the
        // details button is clicked, not when the card was shown.
        card->OnDetails = [this, id = customer->RecordNo] {
            m_addressBook->EditCustomer(m_addressBook->CustomerNode(id));
        };
        card->ShowFor(node, CustomerCardText(*customer), QCursor::pos());
    };
    // Opening either tree menu closes the skin list and the hover card first, so neither stays
    // over the menu.
    for (QMenu* menu : {m_addressBook->PopupMenu1(), m_addressBook->PopupMenu2()})
        connect(menu, &QMenu::aboutToShow, this, [this] {
            ShowSkinList(false);
            HideHoverCard();
        });
}

void Tform_main::LoadAddressBook()
{
    // Nothing is loaded until the account has a database with a non-empty user connection.
    if (!CurrentAccount().Database || CurrentAccount().Database->UserConnection.isEmpty())
        return;
    // The database is set again only when there is no book yet or its connection differs, for
    // example after signing in to another account; otherwise the existing book is just loaded.
    if (!m_addressBook->Book() ||
        m_addressBook->Book()->Connection() != CurrentAccount().Database->UserConnection)
        m_addressBook->SetDatabase(CurrentAccount().Database, CurrentAccount().Database->UserConnection);
    m_addressBook->LoadAddressBook();
}

void Tform_main::ReloadAddressBook()
{
    // A reload needs a book; without one it falls back to a full load.
    if (m_addressBook->Book())
        m_addressBook->ReloadAddressBook();
    else
        LoadAddressBook();
}
