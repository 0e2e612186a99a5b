// The fax from the running main window to the test server: the address book's "发送传真"
// (a group's customers with a fax number; one customer without a number is refused), three
// pages composed from a picture and two text pages, and the test server finding a
// three-page TIFF named by the "[网络传真]" block. The window without a document converter,
// and the main window's "网络传真".
#include "core/U_BaseClass.h"
#include "mainwindow/AddressBookPage.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "services/addressbook/AddressBookService.h"
#include "services/fax/FaxServices.h"
#include "services/fax/w_printerdownload.h"
#include "services/fax/w_sendfax.h"
#include "tests/support/client/DemoSignIn.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QAction>
#include <QCoreApplication>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testserver;
using clienttest::OpenWindow;

namespace {

// Where the test's temporary files go, so that what the job leaves can be seen.
struct TTempFolder {
    // The folder is made when the struct is built and removed with it, together with whatever the
    // job left inside.
    QTemporaryDir dir;
    // Read before the constructor body runs, because members are initialised in declaration order,
    // so the earlier TMPDIR can be put back afterwards.
    QByteArray old = qgetenv("TMPDIR");
    // Points TMPDIR at the folder, so temporary files created afterwards by code that honours
    // TMPDIR land where Tiffs looks.
    TTempFolder() { qputenv("TMPDIR", dir.path().toUtf8()); }
    // A saved value that is empty unsets the variable rather than setting it to an empty string.
    ~TTempFolder() { old.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", old); }
    QStringList Tiffs() const
    {
        QStringList found;
        // Subfolders are searched too, because the job keeps its TIFF inside a folder of its own.
        QDirIterator it(dir.path(), {QStringLiteral("*.tif")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
};

// Entries are matched by objectName, not by their text; null comes back when no entry has the
// name, and the callers assert against that.
QAction* MenuEntry(QMenu* menu, const char* name)
{
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

} // namespace

TEST(FaxEndToEnd, AnAccountWithoutTheNetworkFaxCannotFaxACustomer)
{
    clienttest::TDemoSignIn demo;
    // The company's 网络传真 parameter is set to 否 on the server before sign-in, so the account signs
    // in without the network fax.
    demo.server.withState([](CompanyData& data) {
        for (auto& parameter : data.companies[0].parameters)
            if (parameter.first == QStringLiteral("网络传真"))
                parameter.second = QStringLiteral("否");
    });
    ASSERT_TRUE(demo.SignIn([&] { return demo.CustomersListed(); }));
    TAddressBookPage* page = demo.session.form->AddressBookPage();
    TCustomerUser withFax;
    withFax.GroupNo = 1;
    withFax.Name = QStringLiteral("有传真");
    withFax.Fax = QStringLiteral("0755-12345678");
    // The customer does have a fax number, so a disabled entry below comes from the account, not
    // from the customer.
    const int faxId = page->Book()->AddCustomer(withFax).id;
    ASSERT_GT(faxId, 0);
    TUCGroupBar* bar = demo.session.form->Bars.CustomerBar;
    bar->ClearSelection();
    bar->SelectNode(page->CustomerNode(faxId));
    // The menu is never shown, so aboutToShow is emitted by hand to let its entries update for the
    // selected node.
    emit page->PopupMenu2()->aboutToShow();
    QAction* customerFax = MenuEntry(page->PopupMenu2(), "mi_CustomerFax");
    ASSERT_NE(customerFax, nullptr);
    EXPECT_FALSE(customerFax->isEnabled());
    // A disabled QAction ignores trigger, so no send window may open.
    customerFax->trigger();
    EXPECT_EQ(OpenWindow<TForm_sendfax>(), nullptr);
}

TEST(FaxEndToEnd, ThreePagesFromTheAddressBookArriveAsAThreePageTiff)
{
    clienttest::TDemoSignIn demo;
    ASSERT_TRUE(demo.SignIn([&] { return demo.CustomersListed(); }));
    TUCGroupBar* bar = demo.session.form->Bars.CustomerBar;
    TAddressBookPage* page = demo.session.form->AddressBookPage();
    TAddressBook* book = page->Book();
    ASSERT_NE(book, nullptr);
    TCustomerUser withFax;
    withFax.GroupNo = 1;
    withFax.Name = QStringLiteral("有传真");
    withFax.Fax = QStringLiteral("0755-12345678");
    TCustomerUser without;
    without.GroupNo = 1;
    without.Name = QStringLiteral("无传真");
    without.Mobile = QStringLiteral("13800000009");
    const int faxId = book->AddCustomer(withFax).id;
    const int otherId = book->AddCustomer(without).id;
    ASSERT_GT(faxId, 0);
    ASSERT_GT(otherId, 0);

    // The customer menu's "发送传真": the account has the network fax (the demo company's
    // parameters), so the customer with a fax number may have it and the one without may not.
    QAction* customerFax = MenuEntry(page->PopupMenu2(), "mi_CustomerFax");
    ASSERT_NE(customerFax, nullptr);
    // The customer without a number comes first, so the selection left for the trigger below is
    // the one with a fax number.
    for (const auto& [id, enabled] : {std::pair{otherId, false}, std::pair{faxId, true}}) {
        bar->ClearSelection();
        bar->SelectNode(page->CustomerNode(id));
        emit page->PopupMenu2()->aboutToShow();
        EXPECT_EQ(customerFax->isEnabled(), enabled) << id;
    }
    customerFax->trigger();
    TForm_sendfax* single = nullptr;
    ASSERT_TRUE(clienttest::WaitFor([&] { return (single = OpenWindow<TForm_sendfax>()) != nullptr; }));
    // Edit1 holds the number as stored, hyphen included; the hyphen is only dropped when the
    // numbers are checked at send.
    EXPECT_EQ(single->Edit1->text(), QStringLiteral("0755-12345678"));
    single->close();
    // Posted deferred deletes are delivered now, so the closed window can be gone before the group
    // entry opens another.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return demo.session.form->findChildren<TForm_sendfax*>().isEmpty(); }));

    // The group's "发送传真": the customers with a fax number.
    bar->ClearSelection();
    // With the selection cleared, the group node alone is chosen; only the customer with a fax
    // number ends up in Edit1.
    bar->SelectNode(bar->FindGroupByID(QStringLiteral("1")));
    QAction* groupFax = MenuEntry(page->PopupMenu1(), "mi_SendFax");
    ASSERT_NE(groupFax, nullptr);
    groupFax->trigger();
    TForm_sendfax* fax = nullptr;
    ASSERT_TRUE(clienttest::WaitFor([&] { return (fax = OpenWindow<TForm_sendfax>()) != nullptr; }));
    EXPECT_EQ(fax->windowTitle(), QStringLiteral("发送传真"));
    EXPECT_EQ(fax->Edit1->text(), QStringLiteral("0755-12345678"));
    // Another entry focuses the open window.
    groupFax->trigger();
    EXPECT_EQ(demo.session.form->findChildren<TForm_sendfax*>().size(), 1);

    // A picture and two text pages.
    QTemporaryDir files;
    const QString png = files.filePath(QStringLiteral("报价.png"));
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter(&picture).fillRect(50, 50, 200, 100, Qt::black);
    ASSERT_TRUE(picture.save(png));
    // LoadFile reads the picture off the window's thread, so Loading is waited on before the pages
    // are counted.
    fax->LoadFile(png);
    ASSERT_TRUE(clienttest::WaitFor([&] { return !fax->Loading(); }));
    ASSERT_EQ(fax->Pages().Count(), 1);
    EXPECT_FALSE(fax->LbFaxinfo->isVisible()); // one page: no page bar
    fax->TContent_Fax->setPlainText(QStringLiteral("报价单，请查收"));
    fax->Button3->click(); // before the current page
    // Fax_Add_TextEnd is only checked after PreparePopup has set up the add menu; it appends the
    // text as a third page after the picture.
    fax->PreparePopup(true);
    ASSERT_TRUE(fax->Fax_Add_TextEnd->isVisible());
    fax->Fax_Add_TextEnd->trigger();
    ASSERT_EQ(fax->Pages().Count(), 3);
    EXPECT_TRUE(fax->LbFaxinfo->isVisible());
    // With more than one page the page bar shows the current page over the count, here page 1 of
    // 3.
    EXPECT_EQ(fax->LbFaxinfo->text(), QStringLiteral("1/3"));
    EXPECT_EQ(fax->PFaxPic->title(), QStringLiteral("图片预览(第1页/共3页)"));

    // Set just before the send, so the only TIFF made under it is the job's; its destructor at the
    // end of the test restores TMPDIR.
    TTempFolder temp;
    fax->Bt_ToSendFax->click();
    // An empty message list means the send checks refused nothing.
    EXPECT_TRUE(demo.session.messages.isEmpty()) << demo.session.messages.join(u' ').toStdString();
    // The wait polls for up to 10000 ms; if it fails, the server's dump is printed for the reason.
    ASSERT_TRUE(clienttest::WaitFor([&] { return !demo.server.massSends().isEmpty(); }, 10000))
        << demo.server.dump().toStdString();
    EXPECT_EQ(OpenWindow<TForm_sendfax>(), nullptr); // closed after posting

    const MassSend send = demo.server.massSends().front();
    // 72 is the job's kind for a fax.
    EXPECT_EQ(send.kind, 72);
    ASSERT_EQ(send.items.size(), 1);
    EXPECT_TRUE(send.items[0].parse);
    // The single item carries only the customer's number, with the hyphen removed as the number
    // check does.
    EXPECT_EQ(send.items[0].numbers, QStringList{QStringLiteral("075512345678")});
    EXPECT_TRUE(send.fax.present);
    EXPECT_TRUE(send.fax.error.isEmpty()) << send.fax.error.toStdString();
    EXPECT_EQ(send.fax.imageCount, 3);
    // imageCount comes from the block, while tiffPages comes from the server reading the uploaded
    // file; both must be 3.
    EXPECT_EQ(send.fax.tiffPages, 3);
    EXPECT_EQ(send.fax.description, QStringLiteral("报价单，请查收"));
    EXPECT_TRUE(send.fax.fileName.endsWith(QStringLiteral("Cdemo.tif"))) << send.fax.fileName.toStdString();
    EXPECT_EQ(send.files.size(), 1);

    // The TIFF goes with the job.
    EXPECT_TRUE(clienttest::WaitFor([&] { return temp.Tiffs().isEmpty(); }, 10000))
        << temp.Tiffs().join(u' ').toStdString();
    demo.session.SignOut();
}

TEST(FaxEndToEnd, NetworkFaxOpensOneWindowAndRefusalsKeepIt)
{
    clienttest::TDemoSignIn demo;
    ASSERT_TRUE(demo.SignIn());

    // The main menu's "网络传真".
    auto* mainMenu = demo.session.form->findChild<QMenu*>(QStringLiteral("PopupMainMenu"));
    ASSERT_NE(mainMenu, nullptr);
    QAction* networkFax = nullptr;
    // The entry is matched by its visible text; if several entries match, the last one wins.
    for (QAction* a : mainMenu->actions())
        if (a->text() == QStringLiteral("网络传真"))
            networkFax = a;
    ASSERT_NE(networkFax, nullptr);
    networkFax->trigger();
    TForm_sendfax* fax = nullptr;
    ASSERT_TRUE(clienttest::WaitFor([&] { return (fax = OpenWindow<TForm_sendfax>()) != nullptr; }));
    EXPECT_TRUE(fax->Edit1->text().isEmpty());
    networkFax->trigger();
    EXPECT_EQ(demo.session.form->findChildren<TForm_sendfax*>().size(), 1);

    // Refusals keep the window and its pages.
    fax->Bt_ToSendFax->click();
    fax->Edit1->setText(QStringLiteral("075512345678"));
    fax->Bt_ToSendFax->click();
    fax->Edit1->setText(QStringLiteral("075512345678,传真"));
    fax->TContent_Fax->setPlainText(QStringLiteral("一页"));
    fax->AddText(true);
    // The second number fails the check, so the whole send is refused even though the first number
    // is valid.
    fax->Bt_ToSendFax->click();
    EXPECT_EQ(demo.session.messages,
              (QStringList{QStringLiteral("请先选择需要发送的传真号码"), QStringLiteral("请设定传真文件."),
                           QStringLiteral("传真号码不正确: 传真")}));
    // None of the refusals closed the window or dropped its page, and nothing reached the server.
    EXPECT_EQ(OpenWindow<TForm_sendfax>(), fax);
    EXPECT_EQ(fax->Pages().Count(), 1);
    EXPECT_TRUE(demo.server.massSends().isEmpty());
    demo.session.SignOut();
}

TEST(FaxWindow, WithoutAConverterDocumentsLeadToThePrinterDownload)
{
    // The converter is empty, so no document kind can be converted; the window has no parent and
    // stands on its own.
    auto* window = new TForm_sendfax(nullptr, fax::TConverter{});
    window->show();
    EXPECT_TRUE(window->Label13->isVisible());
    EXPECT_TRUE(window->DocNote->isVisible());
    EXPECT_TRUE(window->DocNote->text().contains(QStringLiteral("未安装文档转换程序")));

    window->TContent_Fax->setPlainText(QStringLiteral("一页"));
    window->AddText(true);
    ASSERT_EQ(window->Pages().Count(), 1);
    // A Word document clears the pages and offers the printer download instead.
    window->LoadFile(QStringLiteral("/nowhere/报价.doc"));
    EXPECT_EQ(window->Pages().Count(), 0);
    auto* wizard = window->findChild<TFUpdate*>();
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(wizard->label2->text().startsWith(QStringLiteral("请注意:我们不提供虚拟打印机程序")));
    wizard->close();

    // Another document kind is refused with the reason on the status line.
    window->LoadFile(QStringLiteral("/nowhere/a.odt"));
    EXPECT_EQ(window->Pages().Count(), 0);
    EXPECT_TRUE(window->label14->text().contains(QStringLiteral("未安装文档转换程序")));
    window->close();
}
