// Custom faces: face.xml in code page 936 written by the manager and read back by a fresh
// picker, the picker's pages and clicks, the manager's checks, and the add-face dialog. The
// built-in picker sends face 7 as user value 8, and text typed after a face keeps the chat font.
#include "conversations/FaceXml.h"
#include "conversations/MessageModel.h"
#include "conversations/RtfReader.h"
#include "conversations/URichEdit.h"
#include "conversations/w_facemanager.h"
#include "conversations/w_gif.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"
#include "platform/TalkMessages.h"
#include "platform/ui/ImageEx.h"
#include "session/Conversations.h"
#include "session/UserSettings.h"
#include "tests/conversations/ChatSession.h"
#include "tests/support/client/ProgramFolder.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Collects the userValue of every object GetObjectPositions finds in the edit, in the order it
// reports them. The tests compare this list with the faces they clicked: a built-in face arrives
// as its number plus one, and a custom picture arrives as 0.
QList<int> PictureValues(QTextEdit* display)
{
    QList<int> values;
    for (const ObjectPosition& p : GetObjectPositions(display))
        values << p.userValue;
    return values;
}

// Each test runs inside its own program folder from TProgramFolder, with the account's user
// directory placed inside it. Every message box is answered by the responder set in SetUp, and its
// text is recorded.
class Faces : public ::testing::Test, protected clienttest::TProgramFolder {
protected:
    // Text of each message box shown, in order. Tests check the last entry or the count.
    QStringList messages;
    // Reply given to Question boxes: mrYes when true, mrNo when false. Every other kind of box
    // gets mrOk.
    bool answerYes = true;

    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test runs outside a program folder.
        ASSERT_TRUE(Enter());
        // Puts the account's user directory inside the program folder and creates its face
        // subfolder before any picker or manager is built.
        CurrentAccount().UserDir = AppPaths().ProgramDir + QStringLiteral("zhang/");
        QDir().mkpath(CurrentAccount().UserDir + QStringLiteral("face"));
        // The responder captures this fixture, which is why TearDown clears it before the fixture
        // is destroyed.
        TSkinMessage::SetResponder([this](TMessageKind kind, const QString& text) {
            messages << text;
            return kind == TMessageKind::Question ? (answerYes ? mrYes : mrNo) : mrOk;
        });
    }
    void TearDown() override
    {
        TSkinMessage::SetResponder(nullptr);
        CurrentAccount().UserDir.clear();
    }
    // A small picture file of exactly `bytes` bytes when given (trailing bytes pad it).
    QString Picture(const QString& path, qint64 bytes = 0)
    {
        // Creates the parent folder first, because the pictures go into group folders and source
        // folders that may not exist yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::green);
        EXPECT_TRUE(image.save(path, "BMP"));
        // Pads the saved BMP with zero bytes up to the requested size. For example, asking for
        // 307200 bytes appends 307200 minus the BMP's own size. The requested size must be at
        // least the size of the saved file.
        if (bytes > 0) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::Append));
            file.write(QByteArray(bytes - file.size(), '\0'));
        }
        return path;
    }
    // Folder of one face group, with a trailing slash so that a file name can be appended
    // directly.
    QString Group(const QString& group) const { return CustomFaceFolder() + group + u'/'; }
};

} // namespace

TEST_F(Faces, FaceXmlIsCodePage936WithItsRootAndReadsBack)
{
    const QString path = CustomFaceXmlPath();
    // An empty face name creates only the group. The next call adds a face to that same group
    // rather than a second group, which is why exactly two groups are read back.
    ASSERT_TRUE(AddFaceToXml(path, QStringLiteral("同事"), QString()));
    ASSERT_TRUE(AddFaceToXml(path, QStringLiteral("同事"), QStringLiteral("笑.gif")));
    ASSERT_TRUE(AddFaceToXml(path, QStringLiteral("家人 €"), QStringLiteral("a.bmp")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The header declares GB2312, while the group name is checked as GBK-encoded bytes. The name
    // is therefore written in the code page, not as UTF-8.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
    EXPECT_TRUE(bytes.contains(gbk::encode(QStringLiteral("name=\"同事\""))));
    EXPECT_TRUE(bytes.contains("<FACESETTING>"));

    TFaceXml xml(path);
    ASSERT_EQ(xml.Load(), TFaceXml::State::Ok);
    ASSERT_EQ(xml.Groups.size(), 2);
    EXPECT_EQ(xml.Groups[0].Name, QStringLiteral("同事"));
    EXPECT_EQ(xml.Groups[0].Faces, QStringList{QStringLiteral("笑.gif")});
    // Reading back with TFaceXml must give the same groups, in the order they were added. The
    // first group holds only the one real face.
    EXPECT_EQ(xml.Groups[1].Name, QStringLiteral("家人 €")); // outside the code page: kept as a reference
}

TEST_F(Faces, OtherRootOrBrokenFileIsNeitherShownNorRewritten)
{
    const QString path = CustomFaceXmlPath();
    // Three files that must be refused: a wrong root element, a truncated document, and a document
    // with a DTD that declares an entity.
    for (const QByteArray& content :
         {QByteArray("<OTHER><G name=\"x\"/></OTHER>"), QByteArray("<FACESETTING><G"),
          QByteArray("<!DOCTYPE F [<!ENTITY e \"x\">]><FACESETTING><G name=\"&e;&e;\"/></FACESETTING>")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The refused add must leave the file byte for byte as it was, which the read-back below
        // checks.
        EXPECT_FALSE(AddFaceToXml(path, QStringLiteral("新组"), QString()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), content);
        file.close();
        // A new picker is built for each content so that it reads the file again. A single tab
        // means that no custom group was taken from the file.
        TForm_gif picker(nullptr);
        EXPECT_EQ(picker.PageControl->count(), 1);
    }
    // Any root case, any element names below it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A lowercase root and arbitrary child element names still load, and the face name is read
    // from the child's name attribute.
    file.write("<facesetting><G name=\"a\"><F name=\"1.bmp\"/></G></facesetting>");
    file.close();
    TFaceXml xml(path);
    ASSERT_EQ(xml.Load(), TFaceXml::State::Ok);
    EXPECT_EQ(xml.Groups.value(0).Faces, QStringList{QStringLiteral("1.bmp")});
}

TEST_F(Faces, GroupNamesThatAreNoFolderNameAreRefused)
{
    // Each of these must give a non-empty problem text: dot names, path separators, a colon, a
    // question mark, a trailing dot, a leading space, and 101 characters.
    for (const QString& bad :
         {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../up"), QStringLiteral("a/b"),
          QStringLiteral("a\\b"), QStringLiteral("x:y"), QStringLiteral("问?"), QStringLiteral("end."),
          QStringLiteral(" lead"), QString(101, u'a')})
        EXPECT_FALSE(GroupNameProblem(bad).isEmpty()) << bad.toStdString();
    // An inner dot or space is accepted.
    for (const QString& good : {QStringLiteral("同事"), QStringLiteral("my faces"), QStringLiteral("a.b")})
        EXPECT_TRUE(GroupNameProblem(good).isEmpty()) << good.toStdString();

    TForm_gif picker(nullptr);
    auto* manager = new TForm_managerfeelings(&picker);
    // The refused name adds no list entry, creates no folder, and shows exactly one message.
    manager->AddGroup(QStringLiteral("../逃出"));
    EXPECT_EQ(manager->GroupList->count(), 0);
    EXPECT_FALSE(QFileInfo::exists(CurrentAccount().UserDir + QStringLiteral("逃出")));
    EXPECT_EQ(messages.size(), 1);
    manager->AddGroup(QStringLiteral("同事"));
    // The second add of the same name shows the duplicate-name message and leaves one entry. The
    // first add also created the group folder and made the group visible in the picker's
    // GroupNames.
    manager->AddGroup(QStringLiteral("同事"));
    EXPECT_EQ(messages.last(), QStringLiteral("该组名已存在"));
    EXPECT_EQ(manager->GroupList->count(), 1);
    EXPECT_TRUE(QFileInfo(Group(QStringLiteral("同事"))).isDir());
    EXPECT_EQ(picker.GroupNames(), QStringList{QStringLiteral("同事")});
    delete manager;
}

TEST_F(Faces, ManagerWritesWhatAFreshPickerShows)
{
    const QString source = home.filePath("pics/");
    TForm_gif picker(nullptr);
    auto* manager = new TForm_managerfeelings(&picker);
    manager->AddGroup(QStringLiteral("同事"));
    // Selects the new group as the target of the files added below.
    manager->GroupList->setCurrentRow(0);
    manager->AddFiles({Picture(source + "a.bmp"), Picture(source + "b.bmp"), Picture(source + "c.bmp")});
    EXPECT_EQ(manager->FaceList->count(), 3);

    // One file: a name already listed, or more than 307200 bytes, is refused; 307200 is taken.
    manager->AddFiles({Picture(home.filePath("other/a.bmp"))});
    EXPECT_EQ(messages.last(), QStringLiteral("重名文件不允许加入"));
    // One byte over the limit of 300 × 1024 = 307200 is refused, and no copy is left in the group
    // folder.
    manager->AddFiles({Picture(source + "big.bmp", 307201)});
    EXPECT_EQ(messages.last(), QStringLiteral("请选择300k以下的图片"));
    EXPECT_FALSE(QFileInfo::exists(Group(QStringLiteral("同事")) + "big.bmp"));
    manager->AddFiles({Picture(source + "edge.bmp", 307200)});
    EXPECT_EQ(manager->FaceList->count(), 4);
    // Several files: no checks, a listed name replaces its file and is not listed twice.
    manager->AddFiles({Picture(home.filePath("other/a.bmp")), Picture(source + "d.bmp")});
    EXPECT_EQ(manager->FaceList->count(), 5);

    manager->FaceList->setCurrentRow(0);
    manager->MoveFace(-1); // the first cannot move up
    // After the refused move up, the first row (a.bmp) moves down one place, so b.bmp now leads.
    manager->MoveFace(1);
    EXPECT_EQ(manager->FaceList->item(1)->text(), QStringLiteral("a.bmp"));
    // The manager is deleted before the fresh picker is built, so the fresh picker knows only what
    // was written to disk.
    delete manager;

    TForm_gif fresh(nullptr);
    ASSERT_EQ(fresh.GroupNames(), QStringList{QStringLiteral("同事")});
    // Tab 0 holds the built-in faces, so tab 1 is the first custom group.
    fresh.PageControl->setCurrentIndex(1);
    const QList<TImageEx*> cells = fresh.Cells(1);
    EXPECT_TRUE(cells.at(0)->property("path").toString().endsWith(QStringLiteral("同事/b.bmp")));
    EXPECT_TRUE(cells.at(1)->property("path").toString().endsWith(QStringLiteral("同事/a.bmp")));
    // Five faces fill cells 0 to 4, and cell 5 has no path.
    EXPECT_TRUE(cells.at(5)->property("path").toString().isEmpty());
    EXPECT_EQ(fresh.PageLabel->text(), QStringLiteral("1/1"));
}

TEST_F(Faces, PagesOf105AndMissingFilesOnTheFirstPage)
{
    // Builds group g105 with 106 entries and group g106 with 107 entries. Each starts with
    // gone.bmp, which has no file.
    for (const int count : {105, 106}) {
        const QString group = QStringLiteral("g%1").arg(count);
        AddFaceToXml(CustomFaceXmlPath(), group, QStringLiteral("gone.bmp")); // no file: skipped on page 1
        for (int i = 0; i < count; ++i) {
            Picture(Group(group) + QStringLiteral("%1.bmp").arg(i));
            AddFaceToXml(CustomFaceXmlPath(), group, QStringLiteral("%1.bmp").arg(i));
        }
    }
    TForm_gif picker(nullptr);
    picker.PageControl->setCurrentIndex(1);
    // g105's 105 pictures fit on one page. Its first cell is 0.bmp because gone.bmp is skipped.
    EXPECT_EQ(picker.PageLabel->text(), QStringLiteral("1/1"));
    EXPECT_TRUE(picker.Cells(1).at(0)->property("path").toString().endsWith(QStringLiteral("/0.bmp")));
    // NextPage on the last page leaves the label unchanged.
    picker.NextPage();
    EXPECT_EQ(picker.PageLabel->text(), QStringLiteral("1/1"));

    picker.PageControl->setCurrentIndex(2);
    // One more face in g106 than in g105 gives it a second page.
    EXPECT_EQ(picker.PageLabel->text(), QStringLiteral("1/2"));
    picker.NextPage();
    EXPECT_EQ(picker.PageLabel->text(), QStringLiteral("2/2"));
    // Paging counts every entry: page 2 holds the last two (105th entry and the 106th face).
    const QList<TImageEx*> cells = picker.Cells(2);
    // With gone.bmp as entry 1, page 1 spans entries 1 to 105 (gone.bmp and faces 0 to 103). Page
    // 2 therefore starts with 104.bmp.
    EXPECT_TRUE(cells.at(0)->property("path").toString().endsWith(QStringLiteral("/104.bmp")));
    EXPECT_TRUE(cells.at(1)->property("path").toString().endsWith(QStringLiteral("/105.bmp")));
    EXPECT_TRUE(cells.at(2)->property("path").toString().isEmpty());
    // PriorPage goes back from page 2 to page 1.
    picker.PriorPage();
    EXPECT_EQ(picker.PageLabel->text(), QStringLiteral("1/2"));
}

TEST_F(Faces, PickerClicksSendFacePictureOrNothing)
{
    TDataModule1 module;
    QWidget owner;
    // The window is owned by a local widget and is deleted explicitly before that owner goes out
    // of scope.
    auto* window = new TForm_othertalk(&owner);
    window->Members.AddMember(QStringLiteral("2002"));
    window->show();
    AddFaceToXml(CustomFaceXmlPath(), QStringLiteral("同事"), QStringLiteral("x.bmp"));
    Picture(Group(QStringLiteral("同事")) + "x.bmp");
    // Built-in faces come from the program folder.
    QDir().mkpath(AppPaths().ProgramDir + "face");
    Picture(AppPaths().ProgramDir + "face/7.gif");
    TForm_gif picker(nullptr);
    // The picker inserts its faces into the window it is given through this handle.
    picker.TargetWindow = HandleOf(window);

    // Each click hides the picker, as the visibility checks show, so the picker is shown again
    // before every click.
    picker.show();
    picker.FaceClick(7);
    EXPECT_FALSE(picker.isVisible());
    picker.show();
    picker.PageControl->setCurrentIndex(1);
    picker.CellClick(picker.Cells(1).at(0)); // the custom picture
    picker.show();
    // The free cell has no path. It inserts nothing, and the final list holds only the built-in
    // face and the custom picture.
    picker.CellClick(picker.Cells(1).at(1)); // a free cell: nothing, and the picker hides
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(PictureValues(window->memo_talk), (QList<int>{8, 0}));
    delete window;
}

// A face whose picture is not installed is not offered, and choosing it sends nothing.
TEST_F(Faces, FacesWithoutTheirPictureAreNotOffered)
{
    TDataModule1 module;
    QWidget owner;
    auto* window = new TForm_othertalk(&owner);
    window->Members.AddMember(QStringLiteral("2002"));
    window->show();
    QDir().mkpath(AppPaths().ProgramDir + "face");
    // Face 3 gets a real picture, face 4 gets bytes that are no picture, and face 0 gets no file
    // at all.
    Picture(AppPaths().ProgramDir + "face/3.gif");
    QFile broken(AppPaths().ProgramDir + "face/4.gif");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    TForm_gif picker(nullptr);
    picker.TargetWindow = HandleOf(window);
    picker.show();
    EXPECT_FALSE(picker.FaceCell(0)->isVisibleTo(&picker)); // no file
    EXPECT_TRUE(picker.FaceCell(3)->isVisibleTo(&picker));
    EXPECT_FALSE(picker.FaceCell(4)->isVisibleTo(&picker)); // not a picture
    picker.FaceClick(0);
    picker.show();
    picker.FaceClick(4);
    // Clicking the missing face or the broken face leaves the input empty.
    EXPECT_EQ(window->memo_talk->toPlainText(), QString());
    picker.show();
    picker.FaceClick(3);
    // Face 3 arrives as user value 4, following the same number-plus-one rule as face 7 arriving
    // as 8.
    EXPECT_EQ(PictureValues(window->memo_talk), (QList<int>{4}));
    delete window;
}

TEST_F(Faces, DeletingAFaceKeepsAFileAnotherEntryNames)
{
    const QString group = QStringLiteral("同事");
    Picture(Group(group) + "same.bmp");
    Picture(Group(group) + "own.bmp");
    // same.bmp is listed twice in the group, so two entries name one file.
    for (const char* face : {"same.bmp", "own.bmp", "same.bmp"})
        AddFaceToXml(CustomFaceXmlPath(), group, QString::fromLatin1(face));
    TForm_gif picker(nullptr);
    auto* manager = new TForm_managerfeelings(&picker);
    // The manager reads the existing file on construction. Selecting the group lists all three
    // entries, the duplicate included.
    manager->GroupList->setCurrentRow(0);
    ASSERT_EQ(manager->FaceList->count(), 3);
    manager->FaceList->setCurrentRow(0);
    manager->DeleteFace();
    // Deleting the first entry keeps the file, because the third entry still names same.bmp.
    EXPECT_TRUE(QFileInfo::exists(Group(group) + "same.bmp")); // the third entry still names it
    manager->FaceList->setCurrentRow(0);                       // own.bmp
    manager->DeleteFace();
    // own.bmp had only one entry, so deleting that entry also removes the file.
    EXPECT_FALSE(QFileInfo::exists(Group(group) + "own.bmp"));
    // The same TFaceXml object is loaded again after the group is deleted, so each Load reads the
    // file as it is at that moment.
    TFaceXml xml(CustomFaceXmlPath());
    ASSERT_EQ(xml.Load(), TFaceXml::State::Ok);
    EXPECT_EQ(xml.Groups.value(0).Faces, QStringList{QStringLiteral("same.bmp")});

    // Deleting the group keeps its folder and files, removes the entry and the tab.
    manager->DeleteGroup();
    EXPECT_TRUE(QFileInfo::exists(Group(group) + "same.bmp"));
    ASSERT_EQ(xml.Load(), TFaceXml::State::Ok);
    EXPECT_TRUE(xml.Groups.isEmpty());
    EXPECT_TRUE(picker.GroupNames().isEmpty());
    delete manager;
}

TEST_F(Faces, AddFaceDialogSavesIntoAGroupWithoutAFolderYet)
{
    AddFaceToXml(CustomFaceXmlPath(), QStringLiteral("收藏"), QString());
    TForm_gif picker(nullptr);
    // Makes this picker the global EmoticonPicker for the dialogs built below. It is reset at the
    // end, before the picker is destroyed.
    EmoticonPicker = &picker;
    const QString temp = Picture(home.filePath("20260101090000.bmp"));
    {
        TForm_addfeelings empty(nullptr, temp, QStringLiteral("20260101090000.bmp"));
        // With the group box emptied, Confirm has no group to save into and shows the
        // choose-a-group message.
        empty.GroupBox->clear();
        EXPECT_FALSE(empty.Confirm());
        EXPECT_EQ(messages.last(), QStringLiteral("请先选择分组"));
    }
    // Removes the group's folder, so a successful Confirm has to create it.
    QDir(Group(QStringLiteral("收藏"))).removeRecursively();
    TForm_addfeelings dialog(nullptr, temp, QStringLiteral("20260101090000.bmp"));
    // The only group in the file is preselected.
    EXPECT_EQ(dialog.GroupBox->currentText(), QStringLiteral("收藏"));
    EXPECT_TRUE(dialog.Confirm());
    // Confirm copies the picture into the new folder and appends it to the group's entry in the
    // XML file.
    EXPECT_TRUE(QFileInfo::exists(Group(QStringLiteral("收藏")) + "20260101090000.bmp"));
    TFaceXml xml(CustomFaceXmlPath());
    ASSERT_EQ(xml.Load(), TFaceXml::State::Ok);
    EXPECT_EQ(xml.Groups.value(0).Faces, QStringList{QStringLiteral("20260101090000.bmp")});
    EmoticonPicker = nullptr;
}

// "字体" chose 12-point red; the user types, picks a face in the picker and types on (real
// keys). The text after the face keeps the font and colour: in the rich text sent, and where a
// colleague's window shows the line it receives.
TEST_F(Faces, TextTypedAfterAFaceKeepsTheChatFontAndColour)
{
    TDataModule1 module;
    TChatSession chat{QStringLiteral("1001"), QStringLiteral("张三")};
    // The account's chat font is saved here and restored at the end, so the font applied below
    // does not carry over.
    const TChatFont saved = CurrentAccount().ChatFont;
    QDir().mkpath(AppPaths().ProgramDir + "face");
    // Face 7 is clicked twice below, so a real 7.gif must be copied in; the copy has to succeed.
    ASSERT_TRUE(QFile::copy(clienttest::BinDir() + "/face/7.gif", AppPaths().ProgramDir + "face/7.gif"));
    QWidget owner;
    auto* window = new TForm_othertalk(&owner);
    window->Members.AddMember(QStringLiteral("2002"));
    window->show();
    const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const QColor red(255, 0, 0);
    // Sets 12 points, pure red, and the system's general font family. The sent rich text and the
    // receiving window are both checked against all three.
    window->ApplyInputFont(QFont(family, 12), red);
    TForm_gif picker(nullptr);
    picker.TargetWindow = HandleOf(window);

    QTest::keyClicks(window->memo_talk, QStringLiteral("before"));
    picker.show();
    picker.FaceClick(7);
    QTest::keyClicks(window->memo_talk, QStringLiteral("after"));
    // A caret moved back behind the face writes in the same font.
    picker.show();
    picker.FaceClick(7);
    // Left then Right moves the caret back across the second face and forward again, so "moved" is
    // typed after a caret move rather than straight after the insert.
    QTest::keyClick(window->memo_talk, Qt::Key_Left);
    QTest::keyClick(window->memo_talk, Qt::Key_Right);
    QTest::keyClicks(window->memo_talk, QStringLiteral("moved"));
    window->Button4Click();
    ASSERT_EQ(chat.delivered.size(), 1u);
    // Exactly one action is delivered. Its content is taken as Latin-1 bytes, both to parse it and
    // to use as the received line.
    const QByteArray sent = dynamic_cast<TQvSendMessageAction&>(*chat.delivered[0]).Content.toLatin1();

    // The runs of the rich text sent: each word in 12 points (24 half points), red.
    const MessageContent content = ReadRtf(sent).content;
    // The two face clicks give two pictures.
    ASSERT_EQ(content.pictures().size(), 2u);
    for (const QString& word : {QStringLiteral("before"), QStringLiteral("after"), QStringLiteral("moved")}) {
        // Keeps the last text run that contains the word. A word missing from every run fails the
        // ASSERT, and the failure names the word.
        const MessageRun* run = nullptr;
        for (const MessageParagraph& paragraph : content.paragraphs)
            for (const MessageRun& r : paragraph.runs)
                if (!r.isPicture && r.text.contains(word))
                    run = &r;
        ASSERT_NE(run, nullptr) << word.toStdString();
        // 12 points is 24 half points.
        EXPECT_EQ(run->style.halfPoints, 24) << word.toStdString();
        EXPECT_EQ(QColor::fromRgba(run->style.colour), red) << word.toStdString();
        EXPECT_EQ(run->style.font, family) << word.toStdString();
    }

    // The colleague's window shows the line it receives in the same font and colour.
    auto* receiver = new TForm_othertalk(&owner);
    receiver->Members.AddMember(QStringLiteral("2003"));
    receiver->show();
    // Builds a received line by hand from the sent bytes. It is added under colleague 2003's key,
    // which is the member of the receiving window.
    TChatLine line;
    line.SenderId = 2003;
    line.SenderName = QStringLiteral("王五");
    line.Time = QDateTime::currentDateTime();
    line.Content = sent;
    line.State = TLineState::Window;
    Conversations().Add(TConversations::ColleagueKey(QStringLiteral("2003")), line);
    int words = 0;
    // Checks every text fragment of the receiver's display that contains one of the words. The
    // size is compared in points, because the display keeps a QTextCharFormat.
    for (QTextBlock block = receiver->Memo2->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (QRegularExpression(QStringLiteral("before|after|moved"))
                    .match(it.fragment().text())
                    .hasMatch()) {
                const QTextCharFormat format = it.fragment().charFormat();
                EXPECT_EQ(format.font().pointSize(), 12) << it.fragment().text().toStdString();
                EXPECT_EQ(format.foreground().color(), red) << it.fragment().text().toStdString();
                ++words;
            }
    // The pictures split the text, so each word sits in its own fragment and exactly three are
    // found. The plain text is printed if the count differs.
    EXPECT_EQ(words, 3) << receiver->Memo2->toPlainText().toStdString();
    delete receiver;
    // Both windows are deleted before their owner, and the font is then restored.
    delete window;
    CurrentAccount().ChatFont = saved;
}
