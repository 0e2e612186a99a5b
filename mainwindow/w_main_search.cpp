// Tform_main: the search box under the own name and the colleague list it searches.
#include "mainwindow/w_main.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/QvDb.h"
#include "core/U_BaseClass.h"
#include "mainwindow/QuickSearchBox.h"
#include "mainwindow/uUCGroupBar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>

void Tform_main::BuildSearchBox()
{
    Edit1 = new QLineEdit(Panel_top);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(90);
    if (auto* top = qobject_cast<QHBoxLayout*>(Panel_top->layout()))
        top->insertWidget(1, Edit1, 1);
    FindResultList = new QListWidget(this);
    FindResultList->setObjectName(QStringLiteral("FindResultList"));
    FindResultList->setFrameShape(QFrame::Box);
    SearchBox = std::make_unique<TQuickSearchBox>(Edit1, FindResultList);
}

void Tform_main::WireSearch()
{
    connect(SearchBox.get(), &TQuickSearchBox::contactChosen, this,
            [this](int kind, const QString& id) { OpenSearchedContact(kind, id); });
    // The list drops under the box, as wide as the window allows.
    connect(&SearchBox->Search(), &TQuickSearch::resultsReady, this, [this] {
        const QPoint below = Edit1->mapTo(this, QPoint(0, Edit1->height()));
        const int rows = qMax(1, FindResultList->count());
        FindResultList->setGeometry(below.x(), below.y(), qMax(Edit1->width(), width() - below.x() - 4),
                                    rows * (fontMetrics().height() + 4) + 6);
    });
}

void Tform_main::RefreshColleagueList()
{
    // The search reads a snapshot; a running search keeps the one it started with.
    if (!SearchBox)
        return;
    auto list = std::make_shared<QList<TSearchColleague>>();
    TMemberList members;
    Bars.ColleagueBar->GetMemberList(members, nullptr, true);
    list->reserve(members.size());
    for (const TMemberEntry& m : members)
        if (const TFriendUser* f = AsFriend(m.Data))
            list->append({f->ID, f->Name, f->Mobile, f->Phone, f->GroupName});
    SearchBox->Search().SetColleagues(std::move(list));
    if (LocalDatabase)
        SearchBox->Search().SetDatabase(LocalDatabase, LocalDatabase->UserConnection);
}

void Tform_main::OpenSearchedContact(int kind, const QString& id)
{
    if (kind == 1) {
        if (TBarNode* node = Bars.ColleagueBar->FindMemberNode(id))
            OpenFriendTalk(Bars.ColleagueBar, node); // nothing when no longer in the directory
    } else if (kind == 2) {
        ShowNotAvailable(this, QStringLiteral("发送短信"));
    }
}
