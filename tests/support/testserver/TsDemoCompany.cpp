// The demo company: what a person trying the client and the tests start from. tools/demo-company.json
// holds the same data (a test keeps the two equal).
#include "tests/support/testserver/TestCommServer.h"

namespace testserver {

CompanyData DemoCompany()
{
    CompanyData d;
    Company c;
    c.code = QStringLiteral("8001");
    c.name = QStringLiteral("塔维摩科技");
    // Starts from the shared default parameters and overrides only the two video keys below,
    // keeping their order.
    c.parameters = CompanyData::defaultParameters();
    // Video meetings are on: the web-conferencing service is the one tavimo-testserver plays with
    // --meeting-service 9905 (scripts/run.sh starts it so).
    for (auto& [key, value] : c.parameters) {
        if (key == QStringLiteral("视频会议"))
            value = QStringLiteral("是");
        else if (key == QStringLiteral("视频参数"))
            value =
                QStringLiteral("server=http://127.0.0.1:9905/integration/xml,sitename=8001,username=tavimo,"
                               "password=demo,account=TAVIMO,ticket=demo,email=meetings@tavimo.example,"
                               "videomeetinglimit=10");
    }
    // Department 21 hangs under 2, the rest are top level; 9 is the only one marked outside.
    c.departments = {
        {1, QStringLiteral("总经理办公室"), 0, false}, {2, QStringLiteral("研发部"), 0, false},
        {21, QStringLiteral("软件组"), 2, false},      {3, QStringLiteral("市场部"), 0, false},
        {4, QStringLiteral("财务部"), 0, false},       {9, QStringLiteral("合作伙伴"), 0, true},
    };
    // dep is each person's single home department; ids follow the people table order.
    struct Person {
        qint64 id;
        const char* account;
        const char* name;
        bool male;
        qint64 dep;
        const char* title;
        int age;
    };
    const Person people[] = {
        {10000001, "demo", "张三", true, 2, "经理", 30},
        {10000002, "lisi", "李四", false, 2, "工程师", 27},
        {10000003, "wangwu", "王五", true, 21, "工程师", 29},
        {10000004, "zhaoliu", "赵六", true, 3, "销售", 33},
        {10000005, "sunqi", "孙七", true, 3, "销售", 26},
        {10000006, "zhouba", "周八", true, 4, "会计", 41},
        {10000007, "wujiu", "吴九", true, 4, "出纳", 24},
        {10000008, "zhengshi", "郑十", true, 1, "总经理", 48},
        {10000009, "chenjing", "陈静", false, 3, "市场专员", 28},
        {10000010, "liuyang", "刘洋", true, 21, "测试", 25},
        {10000011, "huangmin", "黄敏", false, 4, "财务主管", 36},
        {10000012, "linfang", "林芳", false, 1, "秘书", 31},
        {10000013, "xuqiang", "许强", true, 9, "顾问", 45},
    };
    for (const Person& p : people) {
        Account a;
        a.account = QString::fromUtf8(p.account);
        // Every demo account shares the same password.
        a.password = QStringLiteral("123456");
        a.id = p.id;
        a.departments = {p.dep};
        a.name = QString::fromUtf8(p.name);
        a.male = p.male;
        a.age = p.age;
        a.title = QString::fromUtf8(p.title);
        a.email = a.account + QStringLiteral("@tavimo.example");
        // Worked for id 10000003: mobile "138" + "10000003" = "13810000003"; phone takes 10000003
        // % 10000 = 3, padded to "0003", giving "010-66880003".
        a.mobile = QStringLiteral("138%1").arg(p.id % 100000000, 8, 10, QLatin1Char('0'));
        a.phone = QStringLiteral("010-6688%1").arg(p.id % 10000, 4, 10, QLatin1Char('0'));
        c.accounts.append(a);
    }
    // Everybody may hold video meetings.
    for (Account& a : c.accounts) {
        a.balance.videoEnabled = true;
        a.balance.videoMeetings = 20;
    }
    // The demo account also appears under the manager's office.
    c.accounts[0].departments.append(1);
    c.accounts[0].balance.sms = 500;
    c.accounts[0].balance.faxPages = 20;
    // 128500 thousandths of a yuan, i.e. 128.5 yuan; sms and fax restate the Balance defaults.
    c.accounts[0].balance.rmb = 128500;
    // accounts[1] is lisi, given lower balances than demo.
    c.accounts[1].balance.sms = 80;
    c.accounts[1].balance.rmb = 5000;

    Meeting room1;
    room1.id = QStringLiteral("10000001240520100000");
    room1.title = QStringLiteral("第一会议室");
    room1.type = 0;
    room1.creator = 10000001;
    // Creator first in each member list; only this room is fixed.
    room1.members = {10000001, 10000002, 10000003, 10000004, 10000005, 10000006, 10000008};
    room1.fixed = true;
    Meeting room2;
    room2.id = QStringLiteral("10000001240520100100");
    room2.title = QStringLiteral("项目例会");
    room2.type = 0;
    room2.creator = 10000001;
    room2.members = {10000001, 10000002, 10000003, 10000010};
    Meeting chat;
    chat.id = QStringLiteral("10000001240520100500");
    chat.title = QStringLiteral("午餐群");
    // Type 1 makes this a multi-person chat rather than a meeting room.
    chat.type = 1;
    chat.creator = 10000001;
    chat.members = {10000001, 10000002, 10000003, 10000004, 10000009};
    c.meetings = {room1, room2, chat};

    Vote vote;
    vote.id = QStringLiteral("10000001240520101000");
    vote.title = QStringLiteral("周五团建去哪里");
    vote.creator = 10000001;
    vote.multi = false;
    vote.content = QStringLiteral("请选择周五团建的活动");
    vote.options = {QStringLiteral("爬山"), QStringLiteral("烧烤"), QStringLiteral("唱歌")};
    // Single-choice vote; only 10000002 has a ballot, for one option, so the other participants
    // have yet to vote.
    vote.participants = {10000001, 10000002, 10000003, 10000004, 10000005};
    vote.ballots.insert(10000002, {QStringLiteral("烧烤")});
    c.votes = {vote};

    // The only company in the data set.
    d.companies.append(c);
    return d;
}

} // namespace testserver
