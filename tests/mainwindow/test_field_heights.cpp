// Every input field of the client whose size the program fixes shows what is typed in it whole
// at the client's font (the skin's style sheet, as the running program applies it): the option
// fields of 创建投票, the main window's search box, the member search of a group chat and the
// lead days of 提醒设置. The main window is signed in to the test communication server and each
// field is reached as a person reaches it.
#include "conversations/TicketItem.h"
#include "conversations/w_createticket.h"
#include "conversations/w_meetingtalk.h"
#include "mainwindow/ReminderLeadDays.h"
#include "platform/Skin.h"
#include "platform/ui/DisplayHooks.h"
#include "platform/ui/QtTranslations.h"
#include "services/imports/ImportService.h"
#include "tests/mainwindow/main_session.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

void Type(QWidget* field, const QString& text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

// Where a line edit draws its text: its rectangle less the frame, the style's margins and the
// text margins, as QLineEdit lays it out.
QRect TextArea(QLineEdit* edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return contents.marginsRemoved(edit->textMargins());
}

struct Field {
    QString where;
    QLineEdit* edit;
    QString typed;
    bool whole = false; // the longest text it takes fits its width too (longer texts scroll)
};

} // namespace

TEST(FieldHeights, EveryFixedFieldShowsWhatIsTypedWhole)
{
    // As the program: the display hooks let the skin style the application.
    InstallDisplayHooks();
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    TMainSession me;
    // Signed in once the organisation and the meeting lists are shown.
    ASSERT_TRUE(me.SignIn(QStringLiteral("demo"), server.port(), [&] { return me.ListsShown(); }));
    Tform_main& form = *me.form;
    ASSERT_FALSE(qApp->styleSheet().isEmpty()) << "the skin's style sheet is not applied";

    std::vector<Field> fields;
    // 创建投票 from the meetings directory, with a second option row.
    form.N8Click();
    auto* create = clienttest::OpenWindow<TForm_createticket>();
    ASSERT_NE(create, nullptr);
    QTest::mouseClick(create->spSkinSpeedButton1, Qt::LeftButton);
    ASSERT_EQ(create->Options().size(), 2);
    for (TTicketItem* row : create->Options())
        fields.push_back({QStringLiteral("创建投票 option"), row->OptionEdit, QStringLiteral("同意Ágjy")});
    // The main window's search box.
    fields.push_back({QStringLiteral("search box"), form.findChild<QLineEdit*>(QStringLiteral("Edit1")),
                      QStringLiteral("张三gjyÁ")});
    // A group chat's member search.
    TBarNode* room = form.Bars.MeetingBar->FindMemberNode(QStringLiteral("10000001240520100000"));
    ASSERT_NE(room, nullptr);
    form.OpenNodeConversation(room);
    auto* chat = clienttest::OpenWindow<TForm_meetingtalk>();
    ASSERT_NE(chat, nullptr);
    QTest::mouseClick(chat->spPngImageView1, Qt::LeftButton);
    ASSERT_NE(chat->MemberFilterEdit, nullptr);
    fields.push_back({QStringLiteral("member search"), chat->MemberFilterEdit, QStringLiteral("李四gjyÁ")});
    // 提醒设置's lead days.
    TForm_remainset leadDays(QDir(me.home.path()).filePath(QStringLiteral("remain.ini")));
    leadDays.show();
    fields.push_back({QStringLiteral("提醒设置 days"), leadDays.Edit1, QStringLiteral("888"), true});
    fields.push_back({QStringLiteral("提醒设置 days"), leadDays.Edit2, QStringLiteral("888"), true});

    for (const Field& f : fields) {
        SCOPED_TRACE(f.where.toStdString());
        ASSERT_NE(f.edit, nullptr);
        ASSERT_TRUE(clienttest::WaitFor([&] { return f.edit->isVisible(); }, 30000));
        f.edit->clear();
        Type(f.edit, f.typed);
        QApplication::processEvents();
        const QRect area = TextArea(f.edit);
        const QFontMetrics fm = f.edit->fontMetrics();
        std::printf("%s: %dx%d hint %dx%d area %dx%d font %s %d px line %d\n", qPrintable(f.where),
                    f.edit->width(), f.edit->height(), f.edit->sizeHint().width(),
                    f.edit->sizeHint().height(), area.width(), area.height(),
                    qPrintable(QFontInfo(f.edit->font()).family()), QFontInfo(f.edit->font()).pixelSize(),
                    fm.height());
        EXPECT_GE(f.edit->height(), f.edit->sizeHint().height());
        EXPECT_GE(area.height(), fm.height()) << "the text is cut at the top and bottom";
        if (f.whole) {
            EXPECT_GE(area.width(), fm.horizontalAdvance(f.edit->text())) << "the text does not fit";
        }
    }
}

// The file chooser of the import windows' 浏览 (every chooser of the client is the same
// dialog) lists a folder of the files a person imports from: the 类型 column shows each
// Chinese type name whole at the width it opens with, and the 体积 column each size.
TEST(FieldHeights, TheFileChoosersTypeAndSizeColumnsShowTheirTextsWhole)
{
    // The chooser keeps its column widths in the user's Qt settings: a fresh set, as on a first
    // start.
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, settings.path());
    InstallDisplayHooks();
    qttranslations::InstallChinese(*qApp);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    TSkinData skin;
    ASSERT_TRUE(skin.LoadFromFile(clienttest::BinDir() + QStringLiteral("/skins/蓝色/蓝色.skn")));
    skin.Apply();

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("资料")));
    const char* const files[] = {"名单.txt",    "名单.csv", "客户.xls",  "客户.xlsx",
                                 "通讯录.json", "旧库.dbf", "网页.html", "客户.mdb"};
    for (const char* name : files) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(name == files[2] ? 208000 : 1, 'x')); // 客户.xls: "203.13 KiB"
    }
    const QString path = QDir(folder.path()).canonicalPath();
    const int entries = int(std::size(files)) + 1;

    QStringList cut, seen;
    bool read = false;
    QDeadlineTimer deadline(20000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (dialog->directory().absolutePath() != path) {
            dialog->setDirectory(path);
            return;
        }
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view || !view->isVisible())
            return;
        const QModelIndex root = view->rootIndex();
        QAbstractItemModel* model = view->model();
        bool ready = model->rowCount(root) >= entries;
        for (int r = 0; ready && r < model->rowCount(root); ++r)
            ready = !model->index(r, 2, root).data().toString().isEmpty();
        if (!ready && !deadline.hasExpired())
            return;
        QApplication::processEvents(); // what the dialog does once its folder is listed
        QStyleOptionViewItem option;
        option.initFrom(view);
        for (const int column : {1, 2}) { // 体积, 类型
            const int width = view->header()->sectionSize(column);
            for (int r = 0; r < model->rowCount(root); ++r) {
                const QModelIndex cell = model->index(r, column, root);
                const int needs = view->itemDelegateForIndex(cell)->sizeHint(option, cell).width();
                seen << cell.data().toString();
                if (needs > width)
                    cut << QStringLiteral("%1 (%2 of %3 px)")
                               .arg(cell.data().toString())
                               .arg(needs)
                               .arg(width);
            }
        }
        read = true;
        poll.stop();
        dialog->reject();
    });
    poll.start(20);
    int filterIndex = 0;
    TImportHooks::Get().ChooseFile(nullptr, QStringLiteral("选择文件"), QStringLiteral("所有文件|*"),
                                   &filterIndex);
    ASSERT_TRUE(read);
    std::printf("%s\n", qPrintable(seen.join(u'|')));
    EXPECT_TRUE(seen.contains(QStringLiteral("文件夹")));
    EXPECT_TRUE(seen.contains(QStringLiteral("203.13 KiB")));
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(", ")).toStdString();
}
