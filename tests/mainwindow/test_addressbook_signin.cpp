// The address book through the signed-in main window: loaded at sign-in, "添加新名单" opens
// the editor and the saved customer appears under its group; a drag to another group is
// still there after signing in again.
#include "core/DataModule.h"
#include "mainwindow/AddressBookPage.h"
#include "mainwindow/uGroupTreeView.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "services/addressbook/w_MobileEditor.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using clienttest::WaitFor;
using namespace testserver;

namespace {

TForm_MobileEditor* OpenEditor()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<TForm_MobileEditor*>(w); editor && editor->isVisible())
            return editor;
    return nullptr;
}

TEST(AddressBookSignIn, NewCustomerAppearsAndADragSurvivesASignIn)
{
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    clienttest::TMainSession session;
    TUCGroupBar* bar = nullptr;
    const auto loaded = [&] {
        bar = session.form->Bars.CustomerBar;
        return bar->FindGroupByID(QStringLiteral("1")) != nullptr && bar->isEnabled();
    };
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port(), loaded)) << server.dump().toStdString();
    EXPECT_EQ(bar->GroupCount(), 3);

    // 添加新名单 on the selected group opens the editor; saving adds the node.
    bar->SelectNode(bar->FindGroupByID(QStringLiteral("1")));
    session.form->TabPictureClick(10);
    TForm_MobileEditor* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    editor->Mobile->setText(QStringLiteral("13800000009"));
    editor->ClientName->setText(QStringLiteral("新客户"));
    editor->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
    TBarNode* node = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (node = bar->FindMemberNode(QStringLiteral("1"))) != nullptr; }));
    EXPECT_EQ(node->Data.Caption, QStringLiteral("新客户"));
    EXPECT_EQ(node->Parent(), bar->FindGroupByID(QStringLiteral("1")));

    // Dragged to 新名单.
    bar->ClearSelection();
    bar->SelectNode(node);
    ASSERT_TRUE(bar->DropNodes(bar->Tree(), bar->FindGroupByID(QStringLiteral("2")), amAddChildLast));
    EXPECT_EQ(bar->FindMemberNode(QStringLiteral("1"))->Parent(), bar->FindGroupByID(QStringLiteral("2")));
    session.SignOut();

    // Signed in again: the customer is under 新名单.
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port(), [&] {
        bar = session.form->Bars.CustomerBar;
        return bar->FindMemberNode(QStringLiteral("1")) != nullptr && bar->isEnabled();
    })) << server.dump().toStdString();
    EXPECT_EQ(bar->FindMemberNode(QStringLiteral("1"))->Parent(), bar->FindGroupByID(QStringLiteral("2")));
    session.SignOut();
}

} // namespace
