// Tform_main: the search box (TQuickSearchBox) under the own name and the colleague list it
// searches.
#include "mainwindow/w_main.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/QvDb.h"
#include "core/U_BaseClass.h"
#include "mainwindow/AddressBookPage.h"
#include "mainwindow/QuickSearchBox.h"
#include "mainwindow/uUCGroupBar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>

void Tform_main::BuildSearchBox()
{
    SearchBox = TQuickSearchBox::Build(this, Panel_top);
}

void Tform_main::WireSearch()
{
    connect(SearchBox.get(), &TQuickSearchBox::contactChosen, this,
            [this](int kind, const QString& id) { OpenSearchedContact(kind, id); });
}

void Tform_main::RefreshColleagueList()
{
    // The search reads a snapshot; a running search keeps the one it started with.
    if (!SearchBox)
        return;
    SearchBox->Search().SetColleagues(
        std::make_shared<QList<TSearchColleague>>(SearchColleagues(*Bars.ColleagueBar)));
    if (CurrentAccount().Database)
        SearchBox->Search().SetDatabase(CurrentAccount().Database, CurrentAccount().Database->UserConnection);
}

void Tform_main::OpenSearchedContact(int kind, const QString& id)
{
    if (kind == 1) {
        if (TBarNode* node = Bars.ColleagueBar->FindMemberNode(id))
            OpenFriendTalk(Bars.ColleagueBar, node); // nothing when no longer in the directory
    } else if (kind == 2) {
        // A single SMS to the customer (nothing when it left the address book meanwhile).
        if (TBarNode* node = m_addressBook->CustomerNode(id.toInt()))
            m_addressBook->SmsToAddressEntry(node);
    }
}
