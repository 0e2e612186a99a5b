// Tform_main: the address-book page. The page object (AddressBookPage.h) holds the tree's
// menus and commands; this file binds it to the signed-in account and to the contact
// editor, and loads the address book when the main interface opens.
#include "mainwindow/w_main.h"

#include "core/DataModule.h"
#include "core/QvDb.h"
#include "mainwindow/AddressBookPage.h"
#include "mainwindow/DateCn.h"
#include "mainwindow/DateCnCalendar.h"
#include "services/addressbook/AddressBookService.h"

void Tform_main::BuildAddressBook()
{
    m_addressBook = new TAddressBookPage(this, Bars.CustomerBar);
    m_addressBook->setObjectName(QStringLiteral("AddressBookPage"));
    m_addressBook->OpenEditor = [this](TAddressBook& book, int group, int recordNo) {
        TMobileEditorHooks hooks;
        hooks.LunarText = [](const QDate& date) { return LunarDateText(date); };
        hooks.PickLunarDate = [this](const QDate& shown, QDate* picked, QString* lunar) {
            TFDataCn calendar(this);
            calendar.ToSetPickMode(true);
            const QDate date = calendar.ToPickDate(shown);
            if (!date.isValid())
                return false;
            *picked = date;
            *lunar = LunarDateText(date);
            return true;
        };
        OpenMobileEditor(this, book, group, recordNo, hooks);
    };
    connect(this, &Tform_main::mainUIEntered, m_addressBook, [this] { LoadAddressBook(); });
}

void Tform_main::LoadAddressBook()
{
    if (!LocalDatabase || LocalDatabase->UserConnection.isEmpty())
        return;
    if (!m_addressBook->Book() || m_addressBook->Book()->Connection() != LocalDatabase->UserConnection)
        m_addressBook->SetDatabase(LocalDatabase, LocalDatabase->UserConnection);
    m_addressBook->LoadAddressBook();
}

void Tform_main::ReloadAddressBook()
{
    if (m_addressBook->Book())
        m_addressBook->ReloadAddressBook();
    else
        LoadAddressBook();
}
