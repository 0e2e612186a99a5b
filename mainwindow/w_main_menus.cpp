// Tform_main: the directory menus. The menus and their commands are TDirectoryCommands';
// this file gives it the main window's ways of opening chats, histories and votes, and
// keeps the handlers' names as forwards.
#include "mainwindow/w_main.h"

#include "core/DataModule.h"
#include "mainwindow/DirectoryCommands.h"
#include "mainwindow/uUCGroupBar.h"

namespace {

// Forwards each directory request to the form it was built with; the StartVote without arguments
// goes to N8Click and the one with colleagues to N14Click.
class TMainDirectoryActions : public IDirectoryActions {
public:
    explicit TMainDirectoryActions(Tform_main& form) : m_form(form) {}
    void OpenFriendTalk(TUCGroupBar* tree, TBarNode* node) override { m_form.OpenFriendTalk(tree, node); }
    void OpenMeetingTalk(TUCGroupBar* tree, TBarNode* node) override { m_form.OpenMeetingTalk(tree, node); }
    void OpenTalkHistory(TUCGroupBar* tree, TBarNode* node) override { m_form.OpenTalkHistory(tree, node); }
    void ViewFriendDetails(TBarNode* node) override { m_form.ViewFriendDetails(node); }
    void SendFileToFriend(TBarNode* node) override { m_form.SendFileToFriend(node); }
    TUCGroupBar* CurrentMeetingTree() const override { return m_form.CurrentMeetingTree(); }
    void LeaveMeeting(TBarNode* node) override { m_form.LeaveMeeting(node); }
    void DeleteVote(TBarNode* node) override { m_form.DeleteVote(node); }
    void StartVote() override { m_form.N8Click(); }
    void StartVote(const TMemberList& colleagues) override { m_form.N14Click(colleagues); }
    // Without a recent-contacts list nothing is cleared; otherwise the list is cleared in the
    // current account's database.
    void ClearRecentContacts() override
    {
        if (m_form.RecentContacts)
            m_form.RecentContacts->Clear(CurrentAccount().Database);
    }

private:
    // Not owned: the form keeps this adapter in m_directoryActions, so the adapter goes away with
    // the form.
    Tform_main& m_form;
};

} // namespace

void Tform_main::BuildDirectoryMenus()
{
    // Made first because the next line passes it by reference, and WirePopups later hands the same
    // object to TDirectoryCards, so it has to stay in place while both use it.
    m_directoryActions = std::make_unique<TMainDirectoryActions>(*this);
    m_directoryCommands = new TDirectoryCommands(this, Bars, *m_directoryActions);
    m_directoryCommands->setObjectName(QStringLiteral("DirectoryCommands"));
    m_directoryCommands->AttachMenus();
    BuildAddressBook();
}

// Each handler below only forwards, and m_directoryCommands is used without a null check, so
// BuildDirectoryMenus must have run first.
void Tform_main::PopupMenu10Popup()
{
    m_directoryCommands->PopupMenu10Popup();
}

void Tform_main::PopupMenu5Popup()
{
    m_directoryCommands->PopupMenu5Popup();
}

void Tform_main::PopupMenumeetingtitlePopup()
{
    m_directoryCommands->PopupMenumeetingtitlePopup();
}

void Tform_main::PopupMenu6Popup()
{
    m_directoryCommands->PopupMenu6Popup();
}

void Tform_main::N41Click()
{
    m_directoryCommands->N41Click();
}

void Tform_main::N37Click()
{
    m_directoryCommands->N37Click();
}

void Tform_main::N7Click()
{
    m_directoryCommands->N7Click();
}
