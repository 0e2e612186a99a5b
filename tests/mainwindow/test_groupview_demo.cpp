// The colleague directory filled from an organisation list of a demo company, as the
// main window shows it. Set TAVIMO_DIRECTORY_SCREENSHOT to a file path to keep a
// picture of it (run under a real display server for the final look).
#include "groupbar_fixture.h"

#include "mainwindow/DirectoryBars.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/uGroupTreeView.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

namespace {

// One entry of the demo organisation list, which Users turns into user XML; id must hold at least
// five characters, since Users reads from its fifth and sixth characters.
struct Person {
    const char* id;
    const char* name;
    int zt;
    // Inverted when passed on: UserXml's fourth argument is "true" for men and "false" for women.
    bool woman;
    const char* mobile;
    const char* position;
};

// Builds the user XML for one department by joining one UserXml call per person, in the given
// order; an empty list gives an empty string.
QString Users(std::initializer_list<Person> people)
{
    QString xml;
    for (const Person& p : people)
        xml += UserXml(
            QString::fromLatin1(p.id), QString::fromUtf8(p.name), QString::number(p.zt),
            p.woman ? QStringLiteral("false") : QStringLiteral("true"),
            QStringLiteral("<mobile>%1</mobile><tel>%2</tel><zw>%3</zw><ip>10.8.0.%4</ip><pt>9051</pt>"
                           "<gip>61.135.20.8:3000x</gip>")
                .arg(B64(QString::fromLatin1(p.mobile)), B64(QStringLiteral("0571-8806%1").arg(p.id + 4)),
                     B64(QString::fromUtf8(p.position)), QString::fromLatin1(p.id + 5)));
    return xml;
}

// 天维科技: a company of about forty people in nested departments.
QByteArray DemoCompany()
{
    // Nested groups are written as open and close tags around each Users block. 王芳 (10000012) is
    // listed in both 软件开发部 and 市场部, and the last group carries type="outside".
    const QString body =
        QStringLiteral("<root><group name=\"天维科技\" id=\"1\">") +
        QStringLiteral("<group name=\"总经理办公室\" id=\"11\">") +
        Users({{"10000001", "陈建国", 0, false, "13905710001", "总经理"},
               {"10000002", "林婉清", 3, true, "13905710002", "总经理助理"}}) +
        QStringLiteral("</group><group name=\"研发中心\" id=\"12\">") +
        Users({{"10000010", "周明远", 0, false, "13905710010", "技术总监"}}) +
        QStringLiteral("<group name=\"软件开发部\" id=\"121\">") +
        Users({{"10000011", "张伟", 0, false, "13805710011", "高级工程师"},
               {"10000012", "王芳", 0, true, "13805710012", "工程师"},
               {"10000013", "李强", 5, false, "13805710013", "工程师"},
               {"10000014", "刘洋", 3, false, "13805710014", "工程师"},
               {"10000015", "赵敏", 1, true, "13805710015", "实习生"},
               {"10000016", "孙磊", 0, false, "13805710016", "架构师"},
               {"10000017", "吴静", 2, true, "13805710017", "工程师"},
               {"10000018", "郑浩", 1, false, "13805710018", "工程师"}}) +
        QStringLiteral("</group><group name=\"测试部\" id=\"122\">") +
        Users({{"10000021", "黄丽", 0, true, "13805710021", "测试经理"},
               {"10000022", "何涛", 1, false, "13805710022", "测试工程师"},
               {"10000023", "罗欣怡", 5, true, "13805710023", "测试工程师"}}) +
        QStringLiteral("</group><group name=\"产品部\" id=\"123\">") +
        Users({{"10000031", "马超", 0, false, "13805710031", "产品经理"},
               {"10000032", "胡佳琪", 1, true, "13805710032", "交互设计师"}}) +
        QStringLiteral("</group></group><group name=\"市场部\" id=\"13\">") +
        Users({{"10000041", "郭晨", 0, false, "13705710041", "市场经理"},
               {"10000042", "许梓涵", 3, true, "13705710042", "市场专员"},
               {"10000043", "韩宇", 1, false, "13705710043", "市场专员"},
               {"10000012", "王芳", 0, true, "13805710012", "工程师"}}) +
        QStringLiteral("</group><group name=\"销售部\" id=\"14\">") +
        QStringLiteral("<group name=\"华东区\" id=\"141\">") +
        Users({{"10000051", "杨帆", 0, false, "13605710051", "区域经理"},
               {"10000052", "朱丹", 5, true, "13605710052", "销售代表"},
               {"10000053", "高远", 1, false, "13605710053", "销售代表"}}) +
        QStringLiteral("</group><group name=\"华北区\" id=\"142\">") +
        Users({{"10000061", "谢东", 1, false, "13605710061", "区域经理"},
               {"10000062", "宋雨", 1, true, "13605710062", "销售代表"}}) +
        QStringLiteral("</group></group><group name=\"人力资源部\" id=\"15\">") +
        Users({{"10000071", "唐红", 0, true, "13505710071", "人事经理"},
               {"10000072", "冯刚", 1, false, "13505710072", "招聘专员"}}) +
        QStringLiteral("</group><group name=\"财务部\" id=\"16\">") +
        Users({{"10000081", "曾秀英", 3, true, "13505710081", "财务经理"},
               {"10000082", "彭博", 1, false, "13505710082", "会计"}}) +
        QStringLiteral("</group></group><group name=\"外部联系人\" id=\"9\" type=\"outside\">") +
        Users({{"20000001", "董事会秘书处", 1, false, "13305710001", "外部"}}) +
        QStringLiteral("</group></root>");
    // The declaration names GB2312 and the bytes are GBK-encoded, so the declared and actual
    // encodings agree for the parser.
    return gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>") + body);
}

} // namespace

TEST_F(GroupBarTest, DemoCompanyDirectory)
{
    // Both image lists are passed by address to ConfigureDirectory and stay alive until the end of
    // the test.
    const TDirectoryImages small = BuildSmallImageList();
    const TDirectoryImages states = BuildStateImageList();
    QWidget window;
    window.setWindowTitle(QStringLiteral("天维科技 - 同事"));
    window.resize(280, 640);
    // Only the panel, matched by its object name, gets a white background; the dark-pixel count
    // below relies on dark text against it.
    window.setStyleSheet(QStringLiteral("QWidget#panel{background:white;}"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(&window);
    panel->setObjectName(QStringLiteral("panel"));
    layout->addWidget(panel);

    ConfigureDirectory(*bar, TDirectoryKind::Colleague, &small, &states);
    bar->PlaceIn(panel);
    // Declared after window, so it runs first at scope exit and detaches the bar before window
    // deletes its children.
    auto release = qScopeGuard([&] { bar->setParent(nullptr); }); // the fixture owns the bar
    // Matches the address in every user's gip field.
    bar->SetOwnGateway(QStringLiteral("61.135.20.8"));
    ASSERT_TRUE(bar->Model()->LoadList(DemoCompany(), listkind::Organisation).ok);

    TBarNode* company = bar->FindGroupByCaption(QStringLiteral("天维科技"));
    TBarNode* dev = bar->FindGroupByCaption(QStringLiteral("软件开发部"));
    TBarNode* sales = bar->FindGroupByCaption(QStringLiteral("销售部"));
    // Checked before any of the three pointers is used.
    ASSERT_TRUE(company && dev && sales);
    // 软件开发部 holds eight entries; five have a non-zero zt, and three (孙磊, 王芳, 张伟) have zt 0.
    EXPECT_EQ(bar->GroupCountText(dev), QStringLiteral("[5/8]"));
    EXPECT_EQ(Captions(dev).first(), QStringLiteral("孙磊")); // online first, by pinyin

    // 销售部 and its 华北区 stay closed, so 谢东 (10000061) sits in a collapsed department.
    bar->Expand(company);
    bar->Expand(bar->FindGroupByCaption(QStringLiteral("总经理办公室")));
    bar->Expand(bar->FindGroupByCaption(QStringLiteral("研发中心")));
    bar->Expand(dev);
    bar->Expand(bar->FindGroupByCaption(QStringLiteral("市场部")));
    // A waiting message in a closed department.
    bar->QueueMessage(QStringLiteral("10000061"), std::make_unique<TTestMessage>());
    bar->SelectNode(bar->FindMemberNode(QStringLiteral("10000011")));

    window.show();
    // Focus, a layout pass and two rounds of event processing make the row geometry and painting
    // current before the grab.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bar->Tree()->setFocus();
    QApplication::processEvents();
    bar->Tree()->doItemsLayout();
    QApplication::processEvents();

    TBarNode* zhang = bar->FindMemberNode(QStringLiteral("10000011"));
    EXPECT_EQ(bar->Tree()->RowRect(zhang).height(), CardHeight);
    // Grabbing paints the window, so the icon rects checked next are filled by this call.
    const QImage shot = window.grab().toImage();
    EXPECT_FALSE(bar->CardIconRects(zhang).Left.isEmpty()); // the card with its icons was painted
    // Captions are drawn: the department row holds dark text pixels.
    const QRect devRow =
        bar->Tree()->RowRect(dev).translated(bar->Tree()->viewport()->mapTo(&window, QPoint()));
    int dark = 0;
    // Samples a band 120 pixels wide, from 40 to 160 pixels right of the row's left edge, over the
    // row's full height, counting pixels whose qGray value is below 100.
    for (int x = devRow.left() + 40; x < devRow.left() + 160; ++x)
        for (int y = devRow.top(); y <= devRow.bottom(); ++y)
            dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20);

    const QByteArray path = qgetenv("TAVIMO_DIRECTORY_SCREENSHOT");
    // qgetenv gives an empty array when the variable is unset, so no file is written.
    if (!path.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(path), "PNG"));
    }
}
