// Drag and drop in the signed-in main window: contacts dragged out of its colleague and
// address-book trees onto the number fields of the SMS, MMS and fax windows and onto the
// workbench's receivers; rows dragged out of the workbench's own trees and candidate list onto
// its receivers (nested group batches, "组名(n)" list batches); files dropped anywhere on the
// workbench; a reminder row's double click opening the contact editor with its lunar picker;
// and "发送彩信" opening a window of its own each time. Every drag carries the data the tree
// makes of its selection and is delivered as the platform delivers it.
#include "core/DataModule.h"
#include "mainwindow/DateCn.h"
#include "mainwindow/DateCnCalendar.h"
#include "mainwindow/uGroupTreeView.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "platform/Clock.h"
#include "services/addressbook/AddressBookService.h"
#include "services/addressbook/w_MobileEditor.h"
#include "services/fax/FaxServices.h"
#include "services/fax/w_sendfax.h"
#include "services/mms/MmsServices.h"
#include "services/mms/w_sendmobilemms.h"
#include "services/sms/PictureMemo.h"
#include "services/sms/ReceiverTree.h"
#include "services/sms/w_CandidatePanel.h"
#include "services/sms/w_pelgram.h"
#include "services/sms/w_sendmobilesms.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/client/DemoSignIn.h"
#include "tests/support/client/ModalAnswers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <gtest/gtest.h>

using clienttest::OpenWindow;
using clienttest::WaitFor;

namespace {

// Delivers a drag as the platform does: to the widget under the pointer that takes drops
// (target, or the first of its parents that does), entering, moving and dropping at its centre.
// True when the drop was taken.
bool Drop(QWidget* target, const QMimeData* mime)
{
    while (target && !target->acceptDrops())
        target = target->parentWidget();
    if (!target || !mime)
        return false;
    const QPointF at = QRectF(target->rect()).center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at.toPoint(), actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at.toPoint(), actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// A drag made with the mouse: pressed at `from` in the source view's viewport, moved past the
// drag distance, then (inside the drag's own event loop) moved onto the target's centre and
// released there. True when the drag started.
bool DragWithMouse(QWidget* source, const QPoint& from, QWidget* target)
{
    const QPoint step(QApplication::startDragDistance() + 4, 0);
    bool started = false;
    QTimer drop;
    drop.setSingleShot(true);
    QObject::connect(&drop, &QTimer::timeout, target, [&] {
        started = true;
        const QPoint at = target->rect().center();
        QTest::mouseMove(target, at);
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at);
    });
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(source, from + step);
    drop.start(0); // fires only in a loop the drag runs
    QTest::mouseMove(source, from + 2 * step);
    drop.stop();
    if (!started)
        QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, from + 2 * step);
    return started;
}

// The data a tree of the workbench makes of its selected rows.
std::unique_ptr<QMimeData> DragOf(QTreeWidget* tree)
{
    return std::unique_ptr<QMimeData>(tree->model()->mimeData(tree->selectionModel()->selectedIndexes()));
}

// The workbench's receiver rows, one a line, indented by their depth.
QStringList Rows(const QAbstractItemModel* model, const QModelIndex& parent = {}, int depth = 0)
{
    QStringList rows;
    for (int i = 0; i < model->rowCount(parent); ++i) {
        const QModelIndex row = model->index(i, 0, parent);
        rows << QString(depth, u' ') + row.data().toString();
        rows += Rows(model, row, depth + 1);
    }
    return rows;
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

TBarNode* GroupNamed(TBarNode* parent, const QString& caption)
{
    for (int i = 0; parent && i < parent->ChildCount(); ++i) {
        TBarNode* node = parent->Child(i);
        if (!node->IsGroup())
            continue;
        if (node->Data.Caption == caption)
            return node;
        if (TBarNode* below = GroupNamed(node, caption))
            return below;
    }
    return nullptr;
}

void SelectItem(QTreeWidget* tree, const QString& caption)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == caption || (*it)->text(0).startsWith(caption + u'('))
            tree->setCurrentItem(*it);
}

class ContactDrops : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(demo.SignIn([&] { return demo.CustomersListed(); }));
        form = demo.session.form.get();
        book = TAddressBook::Current();
        ASSERT_NE(book, nullptr);
        shop = book->AddGroup(0, QStringLiteral("门店")).id;
        sub = book->AddGroup(shop, QStringLiteral("分店")).id;
        zhang = customer(shop, "张三", "13900000001", 30, "010-12345678");
        expired = customer(shop, "过期", "13900000002", -1, "");
        branch = customer(sub, "分店甲", "13900000003", 30, "");
        ASSERT_TRUE(WaitFor(
            [&] { return form->Bars.CustomerBar->FindMemberNode(QString::number(branch)) != nullptr; }));
    }
    int customer(int group, const char* name, const char* mobile, int expiresInDays, const char* fax)
    {
        TCustomerUser u;
        u.GroupNo = group;
        u.Name = QString::fromUtf8(name);
        u.Mobile = QString::fromLatin1(mobile);
        u.Fax = QString::fromLatin1(fax);
        u.ExpireTime = QDateTime::currentDateTime().addDays(expiresInDays);
        return book->AddCustomer(u).id;
    }
    // Selects one node of a main-window tree and makes the tree's drag of it.
    std::unique_ptr<QMimeData> DragFromMain(TUCGroupBar* bar, TBarNode* node)
    {
        bar->ClearSelection();
        bar->SelectNode(node);
        return std::unique_ptr<QMimeData>(bar->Tree()->mimeData());
    }
    TForm_pelgram* OpenWorkbench()
    {
        for (QAction* a : form->findChild<QMenu*>(QStringLiteral("PopupMainMenu"))->actions())
            if (a->text() == QStringLiteral("企业短信"))
                a->trigger();
        TForm_pelgram* bench = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (bench = OpenWindow<TForm_pelgram>()) != nullptr; }));
        return bench;
    }

    clienttest::TDemoSignIn demo;
    Tform_main* form = nullptr;
    TAddressBook* book = nullptr;
    int shop = 0, sub = 0, zhang = 0, expired = 0, branch = 0;
};

// The main window's trees onto the number fields and the receivers. A group carries its
// members with its subgroups'; a field takes what its window sends to.
TEST_F(ContactDrops, DirectoryTreesOntoNumberFieldsAndReceivers)
{
    TUCGroupBar* colleagues = form->Bars.ColleagueBar;
    TUCGroupBar* customers = form->Bars.CustomerBar;
    TBarNode* wangwu = colleagues->FindMemberNode(QStringLiteral("10000003"));
    TBarNode* research = GroupNamed(colleagues->Root(), QStringLiteral("研发部"));
    TBarNode* shopNode = customers->FindGroupByID(QString::number(shop));
    TBarNode* zhangNode = customers->FindMemberNode(QString::number(zhang));
    ASSERT_TRUE(wangwu && research && shopNode && zhangNode);

    enum class TTarget { Sms, Mms, Fax };
    struct Case {
        TTarget target;
        const char* mode;
        TUCGroupBar* bar;
        TBarNode* node;
        const char* before;
        bool taken;
        const char* after;
        int recipients;
    };
    const Case cases[] = {
        {TTarget::Sms, "2", colleagues, wangwu, "", true, "13810000003", 1},
        // Customers in a colleague window: numbers, not recipients; the expired one too.
        {TTarget::Sms, "2", customers, shopNode, "13800000000", true,
         "13800000000,13900000001,13900000002,13900000003", 0},
        // Part of a longer number already: nothing added, the record is a recipient.
        {TTarget::Mms, "0", customers, zhangNode, "8613900000001,", true, "8613900000001", 1},
        {TTarget::Mms, "0", colleagues, research, "", true, "13810000001,13810000002,13810000003,13810000010",
         0},
        {TTarget::Fax, "", customers, shopNode, "", true, "010-12345678", 1},
        {TTarget::Fax, "", colleagues, wangwu, "", false, "", 0},
    };
    for (const Case& c : cases) {
        QLineEdit* field = nullptr;
        TRecipientList* recipients = nullptr;
        QWidget* window = nullptr;
        if (c.target == TTarget::Sms) {
            auto* sms = OpenSendSms(form, QString::fromLatin1(c.mode), {}, false);
            field = sms->Edit1;
            recipients = &sms->Recipients;
            window = sms;
        } else if (c.target == TTarget::Mms) {
            auto* mms =
                static_cast<TForm_sendmobilemms*>(OpenMmsWindow(form, QString::fromLatin1(c.mode), {}));
            field = mms->Edit1;
            recipients = &mms->Recipients;
            window = mms;
        } else {
            auto* fax = static_cast<TForm_sendfax*>(OpenSendFax(form));
            ASSERT_NE(fax, nullptr);
            field = fax->Edit1;
            recipients = &fax->Recipients;
            window = fax;
        }
        field->setText(QString::fromLatin1(c.before));
        const auto mime = DragFromMain(c.bar, c.node);
        EXPECT_EQ(Drop(field, mime.get()), c.taken) << c.after;
        EXPECT_EQ(Sorted(field->text().split(u',')), Sorted(QString::fromLatin1(c.after).split(u',')));
        EXPECT_EQ(recipients->size(), c.recipients) << c.after;
        if (c.taken) { // the same contacts again: nothing twice
            const QString once = field->text();
            EXPECT_TRUE(Drop(field, mime.get()));
            EXPECT_EQ(field->text(), once);
            EXPECT_EQ(recipients->size(), c.recipients) << c.after;
        }
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The workbench's receivers: root rows; customers not yet expired.
    TForm_pelgram* bench = OpenWorkbench();
    ASSERT_NE(bench, nullptr);
    ASSERT_TRUE(Drop(bench->ReceiverList->viewport(), DragFromMain(colleagues, research).get()));
    ASSERT_TRUE(Drop(bench->ReceiverList->viewport(), DragFromMain(customers, shopNode).get()));
    EXPECT_EQ(Sorted(Rows(bench->ReceiverTree)), (QStringList{"13810000001", "13810000002", "13810000003",
                                                              "13810000010", "13900000001", "13900000003"}));
    EXPECT_EQ(bench->ReceiverBox->title(), QStringLiteral(" 接收号码(6个)"));
    EXPECT_TRUE(demo.session.messages.isEmpty()) << demo.session.messages.join(u' ').toStdString();
}

// The workbench's own trees and candidate list onto its receivers; the lists sit on the page
// "备选号码", which a page change of the trees turns to.
TEST_F(ContactDrops, WorkbenchListsOntoItsReceivers)
{
    TForm_pelgram* bench = OpenWorkbench();
    ASSERT_NE(bench, nullptr);
    TCandidatePanel* panel = bench->Candidates;
    EXPECT_TRUE(bench->CandidatePage->isAncestorOf(panel->Lists));
    bench->PageControl2->setCurrentWidget(bench->TaskList);
    panel->PageControl1->setCurrentIndex(1);
    EXPECT_EQ(bench->PageControl2->currentWidget(), bench->CandidatePage);
    panel->PageControl1->setCurrentIndex(0);
    ASSERT_TRUE(WaitFor([&] {
        SelectItem(panel->GroupTree, QStringLiteral("门店"));
        return panel->GroupUsers->topLevelItemCount() == 2;
    }));

    struct Case {
        int page;
        const char* node;
        QTreeWidget* TCandidatePanel::*tree;
        bool tickAll;
        QStringList rows;
    };
    const Case cases[] = {
        {0, "门店", &TCandidatePanel::GroupTree, false, {"门店", " 13900000001", " 分店", "  13900000003"}},
        // The ticked rows: the expired customer is left out.
        {0, "门店", &TCandidatePanel::GroupUsers, true, {"门店(1)", " 13900000001"}},
        {1,
         "研发部",
         &TCandidatePanel::TreeView1,
         false,
         {"研发部", " 13810000001", " 13810000002", " 软件组", "  13810000010", "  13810000003"}},
        // Every reminder row, ticked or not.
        {2, "到期提醒", &TCandidatePanel::AlertTree, false, {"到期提醒(1)", " 13900000002"}},
    };
    for (const Case& c : cases) {
        bench->ClearNumbers();
        panel->PageControl1->setCurrentIndex(c.page);
        QTreeWidget* tree = panel->*c.tree;
        SelectItem(c.page == 0   ? panel->GroupTree
                   : c.page == 1 ? panel->TreeView1
                                 : panel->AlertTree,
                   QString::fromUtf8(c.node));
        if (c.tickAll)
            panel->CheckBox9->click();
        if (tree == panel->GroupUsers)
            tree->setCurrentItem(tree->topLevelItem(0));
        ASSERT_TRUE(Drop(bench->ReceiverList->viewport(), DragOf(tree).get())) << c.node;
        EXPECT_EQ(Rows(bench->ReceiverTree), c.rows) << c.node;
    }
    EXPECT_TRUE(demo.session.messages.isEmpty()) << demo.session.messages.join(u' ').toStdString();
}

// Rows ticked with the mouse and dragged with it out of the candidate list onto the receivers:
// the ticked candidates come in as one batch, whichever row the drag started from. The drag
// needs a platform that carries drags (the offscreen one drops them): the test below runs this
// one on a private X server.
TEST_F(ContactDrops, DISABLED_TickedCandidatesDraggedWithTheMouse)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    customer(shop, "李四", "13900000004", 30, "");
    TForm_pelgram* bench = OpenWorkbench();
    ASSERT_NE(bench, nullptr);
    TCandidatePanel* panel = bench->Candidates;
    panel->PageControl1->setCurrentIndex(0);
    QTreeWidget* list = panel->GroupUsers;
    ASSERT_TRUE(WaitFor([&] {
        SelectItem(panel->GroupTree, QStringLiteral("门店"));
        return list->topLevelItemCount() == 3;
    }));
    const auto rowNamed = [&](const char* number) {
        const QList<QTreeWidgetItem*> found = list->findItems(QString::fromLatin1(number), Qt::MatchExactly);
        return found.isEmpty() ? QRect() : list->visualItemRect(found.first());
    };
    const QRect ticked = rowNamed("13900000001");
    const QRect pressed = rowNamed("13900000004");
    ASSERT_TRUE(ticked.isValid() && pressed.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(8, ticked.center().y()));
    ASSERT_EQ(list->findItems(QStringLiteral("13900000001"), Qt::MatchExactly).first()->checkState(0),
              Qt::Checked);

    ASSERT_TRUE(
        DragWithMouse(list->viewport(), QPoint(60, pressed.center().y()), bench->ReceiverList->viewport()));
    EXPECT_EQ(Rows(bench->ReceiverTree), (QStringList{"门店(1)", " 13900000001"}));
    EXPECT_TRUE(demo.session.messages.isEmpty()) << demo.session.messages.join(u' ').toStdString();
}

TEST(CandidateDrag, TickedCandidatesDraggedWithTheMouseUnderX)
{
    PrivateDisplay display;
    if (!display.start())
        GTEST_SKIP() << "no Xvfb";
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_also_run_disabled_tests"),
                QStringLiteral("--gtest_filter=ContactDrops.DISABLED_TickedCandidatesDraggedWithTheMouse")});
    ASSERT_TRUE(copy.waitForFinished(180000));
    const QByteArray out = copy.readAll();
    EXPECT_EQ(copy.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();
}

// A numbers file dropped on the editor or on the task list: each makes a group named after it.
TEST_F(ContactDrops, FilesDroppedAnywhereOnTheWorkbench)
{
    TForm_pelgram* bench = OpenWorkbench();
    ASSERT_NE(bench, nullptr);
    QTemporaryDir dir;
    const std::pair<QWidget*, const char*> targets[] = {{bench->Editor->viewport(), "名单一"},
                                                        {bench->TaskList->viewport(), "名单二"}};
    for (const auto& [target, name] : targets) {
        const QString path = dir.filePath(QString::fromUtf8(name) + QStringLiteral(".txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("13811112222\n13811113333\n");
        file.close();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        EXPECT_TRUE(Drop(target, &mime)) << name;
        int group = 0;
        for (int id : book->Subgroups(0))
            if (book->Group(id)->Name == QString::fromUtf8(name))
                group = id;
        ASSERT_GT(group, 0) << name;
        EXPECT_EQ(book->CustomersOf(group).size(), 2) << name;
    }
    EXPECT_TRUE(bench->Editor->toPlainText().isEmpty()); // the path was not typed in
}

// A double click on a reminder row opens the contact editor on its customer; the editor's
// lunar button opens the main window's calendar as a picker.
TEST_F(ContactDrops, ReminderRowOpensTheEditorWithItsLunarPicker)
{
    TForm_pelgram* bench = OpenWorkbench();
    ASSERT_NE(bench, nullptr);
    TCandidatePanel* panel = bench->Candidates;
    panel->PageControl1->setCurrentIndex(2);
    SelectItem(panel->AlertTree, QStringLiteral("到期提醒"));
    ASSERT_EQ(panel->GroupUserType->topLevelItemCount(), 1);
    QTreeWidgetItem* row = panel->GroupUserType->topLevelItem(0);
    QWidget* viewport = panel->GroupUserType->viewport();
    const QPointF at(QRectF(panel->GroupUserType->visualItemRect(row)).center());
    ASSERT_GT(at.x(), 20); // not the tick area
    for (const QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick}) {
        QMouseEvent mouse(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &mouse);
    }
    TForm_MobileEditor* editor = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (editor = OpenWindow<TForm_MobileEditor>()) != nullptr; }));
    EXPECT_EQ(editor->ClientName->text(), QStringLiteral("过期"));

    const QDate picked(1990, 3, 15);
    bool answered = false;
    auto* lunarButton = editor->findChild<QToolButton*>(QStringLiteral("SpeedButton1"));
    ASSERT_NE(lunarButton, nullptr);
    {
        clienttest::TModalAnswers answers([&](QWidget* modal) {
            if (auto* calendar = qobject_cast<TFDataCn*>(modal)) {
                calendar->SelectDate = picked;
                calendar->ToOk();
                answered = true;
            }
        });
        lunarButton->click();
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(editor->Birthday->date(), picked);
    EXPECT_EQ(editor->Edit1->text(), LunarDateText(picked));
    EXPECT_FALSE(editor->Edit1->text().isEmpty());
    editor->close();
}

// "发送彩信" on one colleague, then on another: two windows, each with its own recipient.
TEST_F(ContactDrops, EachSendMmsHasAWindowOfItsOwn)
{
    TUCGroupBar* colleagues = form->Bars.ColleagueBar;
    auto* menu = form->findChild<QMenu*>(QStringLiteral("PopupMenu5"));
    ASSERT_NE(menu, nullptr);
    QAction* entry = menu->findChild<QAction*>(QStringLiteral("N26"));
    ASSERT_NE(entry, nullptr);
    QList<TForm_sendmobilemms*> windows;
    for (const char* id : {"10000003", "10000002"}) {
        colleagues->ClearSelection();
        colleagues->SelectNode(colleagues->FindMemberNode(QString::fromLatin1(id)));
        entry->trigger();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* mms = qobject_cast<TForm_sendmobilemms*>(w);
                mms && mms->isVisible() && !windows.contains(mms))
                windows << mms;
    }
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0]->Edit1->text(), QStringLiteral("13810000003"));
    EXPECT_EQ(windows[1]->Edit1->text(), QStringLiteral("13810000002"));
}

} // namespace
