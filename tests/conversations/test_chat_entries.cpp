// Entries of the chat windows: the links a message may carry, paste into the input box,
// the colleague's picture on the card, colleagues dropped on the card, the contact pictures
// of the member lists and where "另存为文件" starts.
#include "conversations/ColleagueDirectoryService.h"
#include "conversations/ContactItemService.h"
#include "conversations/ConversationServices.h"
#include "conversations/LinkDispatcher.h"
#include "conversations/RtfWriter.h"
#include "conversations/URichEdit.h"
#include "conversations/URicheditFun.h"
#include "conversations/w_createmeeting.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "filetransfer/UModDispatch.h"
#include "platform/MessageBox.h"
#include "platform/TalkMessages.h"
#include "platform/ui/PersonPicture.h"
#include "session/ChatRequests.h"
#include "session/Conversations.h"
#include "session/SignInRules.h"
#include "session/UserSettings.h"
#include "tests/conversations/ChatSession.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/DesktopOpens.h"
#include "tests/support/client/FakeColleagueDirectory.h"
#include "tests/support/client/ModalAnswers.h"
#include "tests/support/client/ProgramFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The signed-in user's id given to the chat session. The drop test expects it as the creator id,
// and expects its last eight characters to begin the meeting name.
const QString OwnId = QStringLiteral("1001");

// An empty picture argument becomes version "0". In the picture test, that version shows the
// default picture and asks nothing, even when a copy is stored.
std::shared_ptr<TFriendUser> Colleague(qint64 id, const char* name, int status, const QString& picture = {})
{
    auto user = std::make_shared<TFriendUser>();
    user->ID = id;
    user->Name = QString::fromUtf8(name);
    user->Status = status;
    user->PictureIndex = picture.isEmpty() ? QStringLiteral("0") : picture;
    return user;
}

// A solid 8×8 image, so comparing pixels tells which picture a window or list shows.
QImage Picture(const QColor& colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The links of a display in order: shown text and document position.
QList<std::pair<QString, int>> LinksOf(QTextEdit* display)
{
    // Walks every fragment of every block and keeps each fragment whose format is an anchor.
    // Hidden runs carry no anchor, so they never count as links. The stored position is the
    // document position that ClickLink presses on.
    QList<std::pair<QString, int>> links;
    for (QTextBlock block = display->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                links.append({it.fragment().text(), it.fragment().position()});
    return links;
}

// Collects the user value of each object embedded in the input. One pasted picture gives {0}.
QList<int> PictureValues(QTextEdit* input)
{
    QList<int> values;
    for (const ObjectPosition& p : GetObjectPositions(input))
        values << p.userValue;
    return values;
}

// Presses and releases the left button at one position through the display's click watcher, as a
// real click would. ASSERT_TRUE only leaves this helper, so the calling test goes on after a
// failure.
void ClickLink(QTextEdit* display, int position)
{
    auto* watcher = display->findChild<TLinkClickWatcher*>();
    ASSERT_TRUE(watcher);
    watcher->Press(position, Qt::LeftButton);
    watcher->Release(position, Qt::LeftButton);
}

// Shared setup for the window tests. Account, path and message-box state is process-wide, so it is
// saved here and put back in TearDown.
class ChatEntries : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records the text of every message box and answers yes, so confirmations go ahead and
        // tests can compare the exact texts shown.
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            messages << text;
            return mrYes;
        });
        savedUserDir = CurrentAccount().UserDir;
        savedTempDir = AppPaths().TempDir;
        savedSaveFolder = CurrentAccount().Prefs.DefaltFileSavePath;
        // The trailing slash matters because callers append names such as "face" directly to
        // UserDir.
        CurrentAccount().UserDir = home.path() + u'/';
        clienttest::SetAppPath(&TAppPaths::TempDir, home.filePath(QStringLiteral("temp")) + u'/');
        // Creates the temp folder and the face folder that picture loading and saving expect to
        // exist.
        QDir().mkpath(AppPaths().TempDir);
        QDir().mkpath(CurrentAccount().UserDir + QStringLiteral("face"));
    }
    void TearDown() override
    {
        // Clears the responder so a later test never writes into this fixture's destroyed message
        // list.
        TSkinMessage::SetResponder(nullptr);
        CurrentAccount().UserDir = savedUserDir;
        clienttest::SetAppPath(&TAppPaths::TempDir, savedTempDir);
        CurrentAccount().Prefs.DefaltFileSavePath = savedSaveFolder;
    }
    // Writes the file into the temporary home and returns its path. A failed open is only an
    // EXPECT, so the path is still returned.
    QString WriteFile(const QString& name, const QByteArray& data = "data")
    {
        QFile file(home.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }
    // The window is parented to owner and keyed by the colleague's decimal id. Each test deletes
    // its own window.
    TForm_othertalk* OneToOne(const std::shared_ptr<TFriendUser>& user)
    {
        auto* window = new TForm_othertalk(&owner);
        window->Members.AddMember(QString::number(user->ID), user);
        return window;
    }

    // Members are destroyed in reverse order. Owner, and any window still under it, therefore goes
    // before module and chat, and the temporary home is removed last.
    QTemporaryDir home;
    TChatSession chat{OwnId};
    TDataModule1 module;
    QWidget owner;
    QStringList messages;
    clienttest::TDesktopOpens desktop;
    // A reference to the list of URLs the desktop was asked to open. The link tests compare it,
    // clear it, and check it again.
    QList<QUrl>& opened = desktop.Opened;
    QString savedUserDir, savedTempDir, savedSaveFolder;
};

} // namespace

// A received message carries links that look like the window's own file links, a local
// file address and a reply link: none of them opens anything; its web and mail addresses
// open. The window's own note of a received file still opens the file.
TEST_F(ChatEntries, LinksInAMessageOpenOnlyWebAndMailAddresses)
{
    // A real file, so any link that resolved to its path would have something to open.
    const QString secret = WriteFile(QStringLiteral("secret.txt"));
    TForm_othertalk* window = OneToOne(Colleague(2002, "张三", presence::Online));
    window->show();

    TextStyle plain;
    TextStyle link = plain;
    link.link = true;
    TextStyle hidden = plain;
    hidden.hidden = true;
    MessageContent hostile;
    MessageParagraph line;
    // Appends one run with the given style to the single paragraph of the message.
    auto add = [&](const TextStyle& style, const QString& text) {
        line.runs.push_back({style, text, false, {}});
    };
    add(plain, QStringLiteral("请看 "));
    // A link followed by a hidden path padded with spaces to FileLinkPathLength. This has the
    // shape of the window's own file notes, but it arrives inside a received message.
    add(link, QStringLiteral("打开文件"));
    add(hidden, secret.leftJustified(FileLinkPathLength, u' '));
    add(plain, QStringLiteral(" 或 "));
    add(link, QStringLiteral("打开文件夹"));
    add(hidden, home.path().leftJustified(FileLinkPathLength, u' '));
    add(plain, QStringLiteral(" 和 "));
    // The path is placed in the link text itself instead of in a hidden run.
    add(link, QStringLiteral("打开文件") + secret);
    add(plain, QStringLiteral(" 和 "));
    add(link, QUrl::fromLocalFile(secret).toString());
    add(plain, QStringLiteral(" 和 "));
    // A reply link whose target id sits in a hidden run. Clicking it must not raise
    // openFriendTalk.
    add(link, QStringLiteral("回复"));
    add(hidden, QStringLiteral("02003"));
    add(plain, QStringLiteral(" 网页 "));
    add(link, QStringLiteral("https://example.org/a?b=1"));
    add(plain, QStringLiteral(" 邮件 "));
    add(link, QStringLiteral("mailto:a@example.org"));
    hostile.paragraphs.push_back(line);

    TChatLine received;
    received.SenderId = 2002;
    received.SenderName = QStringLiteral("张三");
    received.Time = QDateTime::currentDateTime();
    // The content is written as RTF, so it reaches the window the way any received message does.
    received.Content = WriteRtf(hostile);
    received.State = TLineState::Window;
    // A line in Window state for the colleague's key is shown in the open window's Memo2, which
    // the test then reads.
    Conversations().Add(TConversations::ColleagueKey(QStringLiteral("2002")), received);

    QSignalSpy chats(&ChatRequests(), &TChatRequests::openFriendTalk);
    const auto links = LinksOf(window->Memo2);
    // Seven anchors: the two disguised file links, the path in link text, the file URL, the reply
    // link, the web address and the mail address. On failure, the plain text is printed to show
    // what was rendered.
    ASSERT_EQ(links.size(), 7) << window->Memo2->toPlainText().toStdString();
    for (const auto& [text, position] : links)
        ClickLink(window->Memo2, position);
    // Every link is clicked, but only the web and mail URLs reach the desktop, in click order.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/a?b=1")),
                                   QUrl(QStringLiteral("mailto:a@example.org"))}));
    EXPECT_EQ(chats.size(), 0);

    // The window's own note of a received file: its links open the file and its folder.
    opened.clear();
    // The transfer status text is the status word, the 0xFF separator and the path. Its note adds
    // two links after the seven of the message.
    SendTextMessage(HandleOf(window), WM_TRANSFER_STATUS, QStringLiteral("文件已接收") + QChar(0xFF) + secret,
                    QStringLiteral("2002"));
    const auto all = LinksOf(window->Memo2);
    ASSERT_EQ(all.size(), 9);
    ClickLink(window->Memo2, all.at(7).second);
    ClickLink(window->Memo2, all.at(8).second);
    // The note's first link opens the file and its second opens the folder that holds it.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(secret), QUrl::fromLocalFile(home.path())}));
    delete window;
}

// ParseMessageLink decides the action from the link text alone. Only http, https (in any case) and
// mailto give Url. An http address with no host, a bare path, file and ftp URLs, and the window's
// own link forms give None.
TEST(MessageLinks, OnlyWebAndMailAddresses)
{
    const std::vector<std::pair<QString, LinkAction>> cases = {
        {QStringLiteral("http://example.org/"), LinkAction::Url},
        {QStringLiteral("HTTPS://example.org/x"), LinkAction::Url},
        {QStringLiteral("mailto:a@example.org"), LinkAction::Url},
        {QStringLiteral("file:///etc/passwd"), LinkAction::None},
        {QStringLiteral("ftp://example.org/x"), LinkAction::None},
        {QStringLiteral("http:///etc/passwd"), LinkAction::None},
        {QStringLiteral("/etc/passwd"), LinkAction::None},
        {QStringLiteral("打开文件/etc/passwd"), LinkAction::None},
        {QStringLiteral("回复02003"), LinkAction::None},
        {QStringLiteral("a.txt下载"), LinkAction::None},
        {QStringLiteral("javascript:alert(1)"), LinkAction::None},
    };
    for (const auto& [text, action] : cases)
        EXPECT_EQ(ParseMessageLink(text).action, action) << text.toStdString();
}

// The colleague's picture on the card: the stored copy when its version is the directory's,
// else the default picture while the server is asked (a missing copy only above 500); grey
// while the colleague is offline or hidden; a pushed change loads or removes it.
TEST_F(ChatEntries, ColleaguePictureIsCurrentGreyOrAskedFor)
{
    // The stored copy lives under face/ with the colleague id as its name and no extension, so it
    // is saved as PNG explicitly.
    const QString face = CurrentAccount().UserDir + QStringLiteral("face/2002");
    const QImage red = Picture(Qt::red);
    auto store = [&] { ASSERT_TRUE(red.save(face, "PNG")); };
    store();
    // The version that matches the stored copy. Cases with an empty version use it, so they count
    // as current.
    const QString current = QString::number(signin::PictureVersion(face));
    const QImage defaultPicture = DefaultPersonPicture().toImage();
    const QImage greyRed = GreyPicture(red);
    auto shown = [](TForm_othertalk* window) {
        return window->Image_friendUseShow->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
    };

    // One row of the table: the version the directory reports, whether a copy is on disk, the
    // presence, the picture expected, and whether a TQvSendHeadImageAction is expected.
    struct Case {
        const char* version;
        bool stored;
        int status;
        QImage shown;
        bool asked;
    };
    // Traced rows: version "0" never asks. A missing copy asks only above 500, so "500" does not
    // ask and "501" does. A stored copy with a different version shows the default and asks.
    // Offline and hidden show grey, while away shows the colour.
    const std::vector<Case> cases = {
        {"0", true, presence::Online, defaultPicture, false},
        {"500", false, presence::Online, defaultPicture, false},
        {"501", false, presence::Online, defaultPicture, true},
        {"", true, presence::Online, red, false}, // the current version
        {"999999", true, presence::Online, defaultPicture, true},
        {"", true, presence::Offline, greyRed, false},
        {"", true, presence::Hidden, greyRed, false},
        {"", true, presence::Away, red, false},
        {"501", false, presence::Offline, GreyPicture(defaultPicture), true},
    };
    for (const Case& c : cases) {
        // Each case starts from its own disk state, so a copy stored by an earlier case never
        // leaks in.
        QFile::remove(face);
        if (c.stored)
            store();
        chat.posted.clear();
        const QString version = *c.version ? QString::fromLatin1(c.version) : current;
        TForm_othertalk* window = OneToOne(Colleague(2002, "张三", c.status, version));
        window->show();
        const QString label = QStringLiteral("%1/%2/%3").arg(version).arg(c.stored).arg(c.status);
        EXPECT_EQ(shown(window), c.shown.convertToFormat(QImage::Format_RGB888)) << label.toStdString();
        // ASSERT rather than EXPECT, so front() is never read from an empty list.
        ASSERT_EQ(chat.posted.size(), c.asked ? 1u : 0u) << label.toStdString();
        if (c.asked) {
            auto* request = dynamic_cast<TQvSendHeadImageAction*>(chat.posted.front().get());
            ASSERT_TRUE(request);
            EXPECT_EQ(request->PictureUserId, 2002);
        }
        delete window;
    }

    // The asked-for picture arrives: the open window of an offline colleague shows it grey;
    // a removed picture gives the default one back.
    QFile::remove(face);
    TForm_othertalk* window = OneToOne(Colleague(2002, "张三", presence::Offline, QStringLiteral("501")));
    window->show();
    store();
    // The last argument 0 reports a picture that arrived. The stored copy is reloaded, and the
    // colleague is offline, so it shows grey.
    SendTextMessage(HandleOf(window), WM_PICTURE_CHANGED, QStringLiteral("2002"), {}, 0);
    EXPECT_EQ(shown(window), greyRed);
    // The last argument 1 removes the stored copy, and the window falls back to the default
    // picture, still grey.
    SendTextMessage(HandleOf(window), WM_PICTURE_CHANGED, QStringLiteral("2002"), {}, 1);
    EXPECT_FALSE(QFile::exists(face));
    EXPECT_EQ(shown(window), GreyPicture(defaultPicture));
    delete window;
}

// Paste into the input box of either window: copied files go out as a file send (with its
// checks), a copied picture goes in as a picture, copied text pastes as text.
TEST_F(ChatEntries, PasteSendsFilesAndInsertsPictures)
{
    // Set for this test only and unset at its end.
    qputenv("TAVIMO_HOME", QFile::encodeName(home.path()));
    const QString saved = AppPaths().GlobalConfigPath;
    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath,
                           home.filePath(QStringLiteral("Im.ini"))); // no offline files
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString a = WriteFile(QStringLiteral("a.txt"));
    // Two URLs, one existing and one missing, plus the path as text. Paste must act on the URLs,
    // since the input is expected to stay empty.
    auto copyFiles = [&] {
        auto* files = new QMimeData;
        files->setUrls(
            {QUrl::fromLocalFile(a), QUrl::fromLocalFile(home.filePath(QStringLiteral("gone.txt")))});
        files->setText(a);
        clipboard->setMimeData(files);
    };

    // An offline colleague: the send refuses as a send of files does; nothing is pasted.
    TForm_othertalk* away = OneToOne(Colleague(2003, "李四", presence::Offline));
    away->show();
    copyFiles();
    away->memo_talk->paste();
    // Exactly one message box, the same refusal a file send gives for an offline colleague.
    EXPECT_EQ(messages, QStringList{QStringLiteral("不在线的好友无法收到您发送的文件")});
    EXPECT_TRUE(away->memo_talk->toPlainText().isEmpty());
    delete away;

    // A colleague who is online gets the existing file through the transfer library.
    InstallTransferPanels();
    // The transfer panels and module must be set up before an online colleague can be sent files.
    ASSERT_TRUE(InitTransModule(home.path(), home.filePath(QStringLiteral("recv"))).ok);
    TForm_othertalk* window = OneToOne(Colleague(2002, "张三", presence::Online));
    window->show();
    copyFiles();
    // Ctrl+V goes through the key handling of the input box rather than calling paste() directly.
    QKeyEvent ctrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
    QApplication::sendEvent(window->memo_talk, &ctrlV);
    // Two URLs were copied but one item appears, because the missing file is not sent.
    EXPECT_EQ(window->Panel_SendFile->ItemCount(), 1);
    EXPECT_EQ(window->RightPanelMode(), rightpanel::Transfers);
    EXPECT_TRUE(window->memo_talk->toPlainText().isEmpty());

    // A picture, in both windows.
    TForm_meetingtalk* meeting = new TForm_meetingtalk(&owner);
    meeting->MeetingId = QStringLiteral("m1");
    meeting->Members.AddMember(QStringLiteral("2002"), Colleague(2002, "张三", presence::Online));
    meeting->show();
    // The same picture and text checks run on the one-to-one input and the meeting input.
    for (QTextEdit* input : {window->memo_talk, meeting->memo_talk}) {
        clipboard->setImage(Picture(Qt::blue));
        input->paste();
        EXPECT_EQ(PictureValues(input), QList<int>{0});
        // A pasted picture is one object character, not text.
        EXPECT_EQ(input->toPlainText(), QString(QChar::ObjectReplacementCharacter));
        input->clear();
        clipboard->setText(QStringLiteral("一段文字"));
        input->paste();
        EXPECT_EQ(input->toPlainText(), QStringLiteral("一段文字"));
    }
    delete meeting;
    delete window;
    // Restores the transfer module, the config path and the environment in reverse order of setup.
    ShutdownTransModule();
    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath, saved);
    qunsetenv("TAVIMO_HOME");
}

// Colleagues of the directory dropped on the card start a multi-person chat of them and the
// window's colleague; its window opens once the meeting directory lists it, and the
// one-to-one window closes. Dropping the window's own colleague, or dropping elsewhere,
// starts nothing.
TEST_F(ChatEntries, ColleaguesDroppedOnTheCardStartAMultiPersonChat)
{
    // Exposes the protected dropEvent, so the test can deliver drops without a real drag.
    struct DropTarget : TForm_othertalk {
        using TForm_othertalk::dropEvent;
        explicit DropTarget(QWidget* owner) : TForm_othertalk(owner) {}
    };
    const QString mimeType = QStringLiteral("application/x-test-colleagues");
    clienttest::TFakeColleagueDirectory directory;
    // The fake directory reads the dragged ids as a comma list from the test's own mime type.
    directory.DraggedColleagues = [mimeType](const QMimeData* mime) {
        return QString::fromLatin1(mime->data(mimeType)).split(u',', Qt::SkipEmptyParts);
    };
    QString listed;
    // The directory reports kind 1 only for the id in listed. Until the test sets it, the new
    // meeting is not listed.
    chat.Directory().Kind = [&](const QString& id) { return id == listed ? 1 : 0; };

    auto* window = new DropTarget(&owner);
    window->Members.AddMember(QStringLiteral("2002"), Colleague(2002, "王五", presence::Online));
    window->show();
    // The window may close and delete itself, so it is tracked with a QPointer instead of a raw
    // pointer.
    QPointer<QWidget> guard(window);
    auto drop = [&](QWidget* on, const char* ids) {
        QMimeData mime;
        mime.setData(mimeType, ids);
        // Maps the centre of the target child into window coordinates, so the drop lands on that
        // child.
        const QPointF at = on->mapTo(window, on->rect().center());
        QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        window->dropEvent(&event);
    };
    // Dropping the window's own colleague on the card, and dropping a colleague on Memo2, both
    // post nothing.
    drop(window->PanelInfo, "2002");
    drop(window->Memo2, "3003");
    EXPECT_TRUE(chat.posted.empty());

    QSignalSpy opens(&ChatRequests(), &TChatRequests::openMeetingTalk);
    // Order is kept and duplicates are dropped. The window's colleague is already in the drop, so
    // "3003,2002,3003" becomes "3003,2002,".
    drop(window->PanelInfo, "3003,2002,3003");
    ASSERT_EQ(chat.posted.size(), 1u);
    auto* create = dynamic_cast<TQvCreateMeetingAction*>(chat.posted.front().get());
    ASSERT_TRUE(create);
    EXPECT_EQ(create->Command, 0);
    EXPECT_EQ(create->MeetingType, 1);
    EXPECT_EQ(create->View, QStringLiteral("和王五多人聊天"));
    EXPECT_EQ(create->CreatorId, OwnId.toLongLong());
    EXPECT_EQ(create->AddedMembers, QStringLiteral("3003,2002,"));
    EXPECT_EQ(create->FinalMembers, create->AddedMembers);
    EXPECT_TRUE(create->RemovedMembers.isEmpty());
    EXPECT_EQ(create->FailText, QStringLiteral("创建会议失败"));
    EXPECT_TRUE(create->MeetingName.startsWith(OwnId.right(8)));

    // Listing the meeting lets openMeetingTalk fire. WaitFor polls until it does or gives up.
    listed = create->MeetingName;
    ASSERT_TRUE(clienttest::WaitFor([&] { return opens.size() == 1; }));
    EXPECT_EQ(opens.at(0).at(0).toString(), listed);
    EXPECT_TRUE(clienttest::WaitFor([&] { return guard.isNull() || !guard->isVisible(); }));
    // If the window already deleted itself, guard is null and this deletes nothing.
    delete guard.data();
}

// Colleagues in the member lists and the participant chooser carry the picture of their
// presence and sex; an unknown presence leaves the picture as it was.
TEST_F(ChatEntries, ContactItemsShowPresenceAndSex)
{
    clienttest::TFakeColleagueDirectory directory;
    // The red channel is the index times 20, which imageOf divides back out.
    directory.ContactPicture = [](int index) {
        QPixmap picture(4, 4);
        picture.fill(QColor(index * 20, 0, 0));
        return picture;
    };
    struct Case {
        const char* sex;
        int status;
        int image; // -1: none
    };
    // Any sex other than "false" in some case uses 4–7: online 4, offline and hidden 5, mobile 6,
    // away 7. "false" in any case uses 8–11: online 8, offline 9, mobile 10, away 11. Status 4
    // matches no presence, so no icon is set.
    const std::vector<Case> cases = {
        {"true", presence::Online, 4},   {"", presence::Offline, 5},
        {"x", presence::Hidden, 5},      {"TRUE", presence::Away, 7},
        {"", presence::Mobile, 6},       {"false", presence::Online, 8},
        {"FALSE", presence::Offline, 9}, {"false", presence::Away, 11},
        {"False", presence::Mobile, 10}, {"false", 4, -1},
    };
    auto imageOf = [](const QListWidgetItem* item) {
        // A null icon gives -1. Otherwise the red of one pixel is divided by 20.
        return item->icon().isNull() ? -1 : qRed(item->icon().pixmap(4, 4).toImage().pixel(1, 1)) / 20;
    };
    auto* meeting = new TForm_meetingtalk(&owner);
    meeting->MeetingId = QStringLiteral("m2");
    TForm_createmeeting chooser(&owner);
    for (int i = 0; i < int(cases.size()); ++i) {
        auto user = Colleague(3000 + i, "同事", cases[size_t(i)].status);
        user->Sex = QString::fromLatin1(cases[size_t(i)].sex);
        meeting->Members.AddMember(QString::number(user->ID), user);
        // The chooser lists the same colleagues in insertion order, so row i holds case i.
        chooser.AddToChosen({TDirectoryEntry::Member, user->Name, QString::number(user->ID), user});
    }
    meeting->show();
    for (int i = 0; i < int(cases.size()); ++i) {
        const QString id = QString::number(3000 + i);
        QListWidgetItem* item = nullptr;
        // The member list is searched by the id in UserRole, with no assumption about its order.
        for (int row = 0; row < meeting->ListView1->count(); ++row)
            if (meeting->ListView1->item(row)->data(Qt::UserRole).toString() == id)
                item = meeting->ListView1->item(row);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->text(), QStringLiteral("同事"));
        EXPECT_EQ(imageOf(item), cases[size_t(i)].image) << i;
        EXPECT_EQ(imageOf(chooser.ListView2->item(i)), cases[size_t(i)].image) << i;
    }
    delete meeting;
}

// "另存为文件" of a selected picture starts in the folder for saved files.
TEST_F(ChatEntries, SavePictureStartsInTheSaveFolder)
{
    CurrentAccount().Prefs.DefaltFileSavePath = home.filePath(QStringLiteral("收到的文件"));
    QDir().mkpath(CurrentAccount().Prefs.DefaltFileSavePath);
    const QString file = home.filePath(QStringLiteral("pic.png"));
    ASSERT_TRUE(Picture(Qt::green).save(file, "PNG"));
    TForm_othertalk* window = OneToOne(Colleague(2002, "张三", presence::Online));
    window->show();
    // Embeds the picture file as an object with user value 0, which SavePictureAs then finds in
    // the selection.
    ASSERT_TRUE(InsertPictureObject(window->memo_talk, file, 0));
    window->memo_talk->selectAll();

    QString startedIn;
    {
        // Each modal widget is passed here. The file dialog's starting folder is recorded, then
        // the dialog is rejected, so nothing is saved. The block ends the handler before the
        // checks.
        clienttest::TModalAnswers answers([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                startedIn = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        window->SavePictureAs(window->memo_talk);
    }
    EXPECT_EQ(startedIn, QDir(CurrentAccount().Prefs.DefaltFileSavePath).absolutePath());
    // The picture is extracted into TempDir for the dialog and is removed even when the dialog is
    // cancelled.
    EXPECT_TRUE(QDir(AppPaths().TempDir).entryList(QDir::Files).isEmpty())
        << "the extracted picture is removed";
    delete window;
}
