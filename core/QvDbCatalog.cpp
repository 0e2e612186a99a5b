/*
 * Holds the schema of every local table as data: build() lists each table's columns, indexes and
 * seed statements, and QvTableCatalog() caches that list for the rest of the program so the lookup
 * helpers can read from it. Each column comes from col() with its name, Jet type, null rule and
 * default text, which CreateTable and AddMissingColumns join into statements. The seed batches
 * from groupRows() and fieldRows() are stored as text, one statement per line, and run after their
 * table is created. IsImportScratchTable() stands apart and recognises the names of an import's
 * staging tables.
 */
#include "core/QvDbCatalog.h"

#include <QRegularExpression>

namespace {

const QString kAuto = QStringLiteral("autoincrement(1,1)");
// These rule strings are placed verbatim after the type in the create and alter text, so kKey
// takes the same slot as a null rule.
const QString kKey = QStringLiteral("primary key");
const QString kNotNull = QStringLiteral("not null");
const QString kNull = QStringLiteral("null");
// Two spellings of an empty text default: kEmpty uses single quotes, and kEmptyDq uses double
// quotes, which only the UserFieldsEx columns use, matching the double-quoted values fieldRows
// inserts.
const QString kEmpty = QStringLiteral("''");
const QString kEmptyDq = QStringLiteral("\"\"");

// Reads the name and type literals as UTF-8 and keeps rule and default as given. For example,
// col("号码", "varchar(30)", kNotNull, kEmpty) becomes 号码 varchar(30) not null default '' in
// CreateTable.
TQvColumn col(const char* name, const char* type, const QString& rule, const QString& def)
{
    return {QString::fromUtf8(name), QString::fromUtf8(type), rule, def};
}

// Used for every literal in the catalog, because the table and column names are non-ASCII and must
// be read as UTF-8.
QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds the seed rows for 目录表, one insert per name with CRLF after each. %1 appears twice and
// QString::arg fills every occurrence, so 目录名称 and 目录全名 get the same text, and %2 gets the 1-based
// display order; for example, i = 0 gives values('我的客户', '我的客户', 1).
QString groupRows()
{
    QString batch;
    const char* names[] = {"我的客户", "新名单", "黑名单"};
    // The bound 3 must match the length of names.
    for (int i = 0; i < 3; ++i)
        batch += QStringLiteral("insert into 目录表(目录名称, 目录全名, 显示次序) values('%1', '%1', %2)\r\n")
                     .arg(s(names[i]))
                     .arg(i + 1);
    return batch;
}

QString fieldRows()
{
    // One UserFieldsEx seed: width becomes ListWidth, index becomes ListIndex, and a nonzero
    // autoWidth adds ListAutoWidth = 1. These three fields are read only when inList is nonzero.
    struct Row {
        const char* name;
        int inList, width, index, autoWidth; // inList 0: only FieldName and UI_Caption
    };
    // The listed rows take ListIndex 1 to 5 (手机 1, 姓名 2, 备注 3, 加入时间 4, 到期时间 5). Every other row
    // only registers the name as its own caption.
    static const Row rows[] = {
        {"手机", 1, 120, 1, 0},    {"传真", 0, 0, 0, 0},      {"备注", 1, 120, 3, 1},
        {"Email", 0, 0, 0, 0},     {"QQ", 0, 0, 0, 0},        {"称呼", 0, 0, 0, 0},
        {"生日", 0, 0, 0, 0},      {"姓名", 1, 70, 2, 0},     {"性别", 0, 0, 0, 0},
        {"加入时间", 1, 90, 4, 0}, {"到期时间", 1, 90, 5, 0}, {"电话", 0, 0, 0, 0},
        {"地址", 0, 0, 0, 0},      {"单位", 0, 0, 0, 0},      {"邮编", 0, 0, 0, 0},
        {"农历生日", 0, 0, 0, 0},
    };
    // The batch first removes every row whose FieldName does not begin with EX, so the inserts
    // below replace the built-in set while EX-prefixed rows survive.
    QString batch = QStringLiteral("delete * from UserFieldsEx where left(FieldName,2)<>\"EX\" ");
    for (const Row& r : rows) {
        const QString name = s(r.name);
        // CRLF goes before each insert, so the delete stays the first line and the batch ends
        // without an empty line.
        batch += QStringLiteral("\r\n");
        // There are three insert shapes. For example, 手机 {1,120,1,0} gives
        // values("手机","手机",1,120,1), 备注 {1,120,3,1} gives values("备注","备注",1,120,3,1), and 传真
        // gives only values("传真","传真").
        if (!r.inList)
            batch += QStringLiteral("insert into UserFieldsEx(FieldName,UI_Caption) values(\"%1\",\"%1\")")
                         .arg(name);
        else if (!r.autoWidth)
            batch += QStringLiteral(
                         "insert into UserFieldsEx(FieldName,UI_Caption,EnableInList,ListWidth,ListIndex) "
                         "values(\"%1\",\"%1\",1,%2,%3)")
                         .arg(name)
                         .arg(r.width)
                         .arg(r.index);
        else
            batch += QStringLiteral(
                         "insert into UserFieldsEx(FieldName,UI_Caption,EnableInList,ListWidth,ListIndex,"
                         "ListAutoWidth) values(\"%1\",\"%1\",1,%2,%3,1)")
                         .arg(name)
                         .arg(r.width)
                         .arg(r.index);
    }
    return batch;
}

// Push order is the creation order that QvTableNames reports. Each entry is positional: name,
// database kind, columns, indexes, seed batch and the upgraded flag. Key columns carry an empty
// default, so CreateTable emits no default clause for them.
std::vector<TQvTableDef> build()
{
    using K = TQvDbKind;
    const QString now = QStringLiteral("now");
    const QString nowCall = QStringLiteral("now()");
    const QString zero = QStringLiteral("0");
    const QString twenty = QStringLiteral("20");
    std::vector<TQvTableDef> t;

    // Log database.
    t.push_back({s("收件表"),
                 K::Log,
                 {col("编号", "autoincrement(1,1)", kKey, {}), col("号码", "varchar(30)", kNotNull, kEmpty),
                  col("位置", "integer", kNotNull, zero), col("状态", "integer", kNotNull, zero),
                  col("卡号", "varchar(30)", kNotNull, kEmpty), col("内容", "varchar(255)", kNotNull, kEmpty),
                  col("时间", "varchar(20)", kNotNull, kEmpty), col("创建时间", "datetime", kNotNull, now),
                  col("阅读标志", "integer", kNotNull, zero),
                  col("投递标识", "varchar(60)", kNull, {})}, // a received notice's delivery identity
                 {},
                 {},
                 false});
    t.push_back({s("账单表"),
                 K::Log,
                 {col("编号", "autoincrement(1,1)", kKey, {}), col("内容", "text", kNotNull, kEmpty),
                  col("创建时间", "datetime", kNotNull, now), col("阅读标志", "integer", kNotNull, zero)},
                 {},
                 {},
                 false});
    // The tables flagged true are exactly the ones UpgradeUserColumns and UpgradeLogColumns list:
    // this one, SendLog_Overview, SendLog_Detail, 聊天记录, 目录表, 用户表 and 日程表. Those functions pick
    // tables by name and not by this flag, so the two must be changed together.
    t.push_back(
        {s("发送明细表"),
         K::Log,
         {col("ID", "autoincrement(1,1)", kKey, {}), col("content", "memo", kNull, kEmpty),
          col("SuccessMobileCount", "integer", kNull, zero), col("SuccessMobile", "memo", kNull, kEmpty),
          col("FalureMobileCount", "integer", kNull, zero), col("FalureMobile", "memo", kNull, kEmpty),
          col("sendtime", "datetime", kNull, nowCall), col("MsgType", "varchar(5)", kNull, {})},
         {},
         {},
         true});
    // Each index entry is {name, field list}; here every index covers the single field it is named
    // after.
    t.push_back(
        {s("SendLog_Overview"),
         K::Log,
         {col("ID", "autoincrement(1,1)", kKey, {}),       col("SendID", "varchar(20)", kNull, kEmpty),
          col("Caption", "varchar(20)", kNull, kEmpty),    col("Content", "memo", kNotNull, kEmpty),
          col("ContentExp", "varchar(30)", kNull, kEmpty), col("MobileCount", "integer", kNull, zero),
          col("SendMobileCount", "integer", kNull, zero),  col("FailedMobileCount", "integer", kNull, zero),
          col("CharCount", "integer", kNotNull, zero),     col("BeginTime", "datetime", kNotNull, nowCall),
          col("TotalTime", "integer", kNull, zero),        col("AtTime", "datetime", kNotNull, nowCall),
          col("AllPart", "integer", kNull, zero),          col("SucceedPart", "integer", kNull, zero),
          col("FailurePart", "integer", kNull, zero),      col("OneMobile", "varchar(20)", kNull, kEmpty),
          col("PartAsA", "integer", kNull, zero),          col("PartAsB", "integer", kNull, zero),
          col("PartAsC", "integer", kNull, zero),          col("MsgType", "varchar(5)", kNull, {})},
         {{s("SendID"), s("SendID")},
          {s("Content"), s("Content")},
          {s("BeginTime"), s("BeginTime")},
          {s("AllPart"), s("AllPart")},
          {s("SucceedPart"), s("SucceedPart")},
          {s("FailurePart"), s("FailurePart")}},
         {},
         true});
    t.push_back({s("SendLog_Detail"),
                 K::Log,
                 {col("ID", "autoincrement(1,1)", kKey, {}), col("SendID", "varchar(20)", kNotNull, zero),
                  col("Mobile", "varchar(15)", kNotNull, kEmpty), col("uName", "varchar(10)", kNull, kEmpty),
                  col("uGroup", "integer", kNull, zero), col("State", "integer", kNull, zero),
                  col("Mark", "integer", kNull, zero)},
                 {{s("SendID"), s("SendID")}, {s("Mobile"), s("Mobile")}, {s("State"), s("State")}},
                 {},
                 true});
    t.push_back({s("SendLog_Success"),
                 K::Log,
                 {col("ID", "autoincrement(1,1)", kKey, {}), col("SendID", "varchar(20)", kNotNull, zero),
                  col("SuccessCmo", "integer", kNull, zero), col("FailureCmo", "integer", kNull, zero),
                  col("SuccessCun", "integer", kNull, zero), col("FailureCun", "integer", kNull, zero),
                  col("SuccessCnc", "integer", kNull, zero), col("FailureCnc", "integer", kNull, zero)},
                 {{s("SendID"), s("SendID")}},
                 {},
                 false});
    t.push_back({s("聊天记录"),
                 K::Log,
                 {col("ID", "autoincrement(1,1)", kKey, {}), col("好友ID", "varchar(20)", kNull, twenty),
                  col("好友姓名", "varchar(20)", kNull, kEmpty), col("聊天内容", "IMAGE", kNull, {}),
                  col("聊天时间", "datetime", kNull, now), col("会议ID", "varchar(20)", kNull, twenty),
                  col("未送达", "integer", kNull, zero),     // 1: an own line whose sending failed
                  col("投递标识", "varchar(60)", kNull, {}), // a received line's delivery identity
                  col("记录类型", "integer", kNull, zero)},  // 1: a note the program wrote itself
                 {},
                 {},
                 true});
    t.push_back({s("电话通话记录"),
                 K::Log,
                 {col("ID", "autoincrement(1,1)", kKey, {}), col("电话", "varchar(20)", kNull, twenty),
                  col("开始时间", "datetime", kNull, now), col("结束时间", "datetime", kNull, {}),
                  col("通话时长", "integer", {}, zero)},
                 {},
                 {},
                 false});
    t.push_back({s("视频会议记录"),
                 K::Log,
                 {col("ID", "autoincrement(1,1)", kKey, {}), col("主持人", "varchar(20)", kNull, twenty),
                  col("开始时间", "datetime", kNull, now), col("标题", "varchar(20)", kNull, twenty)},
                 {},
                 {},
                 false});
    t.push_back(
        {s("最近联系人表"),
         K::Log,
         {col("记录编号", "autoincrement(1,1)", kKey, {}), col("id", "varchar(50)", kNotNull, kEmpty)},
         {},
         {},
         false});

    // Per-account database.
    t.push_back(
        {s("目录表"),
         K::User,
         {col("目录编号", "autoincrement(1,1)", kKey, {}), col("目录名称", "varchar(50)", kNotNull, kEmpty),
          col("上级目录", "integer", kNotNull, zero), col("显示次序", "integer", kNotNull, zero),
          col("目录全名", "memo", kNull, kEmpty), col("用户数量", "integer", kNotNull, zero)},
         {{s("上级目录"), s("上级目录")}},
         groupRows(),
         true});
    // The default of 到期时间 is an expression, not a literal. It is copied as-is into the create
    // statement, and when the column is added later it also goes into the update that fills older
    // rows.
    t.push_back({s("用户表"),
                 K::User,
                 {col("记录编号", "autoincrement(1,1)", kKey, {}),
                  col("姓名", "varchar(20)", kNotNull, kEmpty),
                  col("称呼", "varchar(20)", kNotNull, kEmpty),
                  col("手机", "varchar(25)", kNotNull, kEmpty),
                  col("传真", "varchar(25)", kNotNull, kEmpty),
                  col("电话", "varchar(25)", kNotNull, kEmpty),
                  col("Email", "varchar(50)", kNotNull, kEmpty),
                  col("QQ", "varchar(15)", kNotNull, kEmpty),
                  col("单位", "varchar(255)", kNotNull, kEmpty),
                  col("地址", "varchar(255)", kNotNull, kEmpty),
                  col("邮编", "varchar(8)", kNotNull, kEmpty),
                  col("生日", "datetime", kNull, now),
                  col("加入时间", "datetime", kNotNull, now),
                  col("到期时间", "datetime", kNotNull, QStringLiteral("dateadd(\"m\", 60, now)")),
                  col("组别", "integer", kNotNull, zero),
                  col("备注", "memo", kNotNull, kEmpty),
                  col("生日提醒", "integer", kNull, zero),
                  col("性别", "integer", kNotNull, zero),
                  col("农历生日", "varchar(8)", kNotNull, kEmpty),
                  col("Other", "varchar(100)", kNotNull, kEmpty)},
                 {{s("手机"), s("手机")}, {s("到期时间"), s("到期时间")}, {s("组别"), s("组别")}},
                 {},
                 true});
    t.push_back(
        {s("提醒表"),
         K::User,
         {col("编号", "autoincrement(1,1)", kKey, {}), col("提醒名称", "varchar(50)", kNotNull, kEmpty),
          col("提醒种类", "varchar(2)", kNotNull, kEmpty), col("提前时间", "integer", kNotNull, zero)},
         {},
         {},
         false});
    // Its seed rows come from fieldRows() and run right after the table is created. Until then,
    // the list columns default to 0 and UI_Width defaults to 120.
    t.push_back(
        {s("UserFieldsEx"),
         K::User,
         {col("ID", "autoincrement(1,1)", kKey, {}), col("FieldName", "varchar(15)", kNotNull, kEmptyDq),
          col("FieldType", "integer", kNotNull, zero), col("FieldLength", "integer", kNotNull, zero),
          col("FieldPropty", "varchar(10)", kNull, {}), col("EnableInList", "integer", kNotNull, zero),
          col("EnableInQuery", "integer", kNotNull, zero), col("EnablePreLoad", "integer", kNotNull, zero),
          col("Alert", "memo", kNotNull, kEmptyDq), col("UI_PX", "integer", kNotNull, zero),
          col("UI_PY", "integer", kNotNull, zero),
          col("UI_Width", "integer", kNotNull, QStringLiteral("120")),
          col("UI_Caption", "varchar(20)", kNotNull, kEmptyDq), col("ListWidth", "integer", kNotNull, zero),
          col("ListAutoWidth", "integer", kNotNull, zero), col("ListIndex", "integer", kNotNull, zero),
          col("ListAlign", "integer", kNotNull, zero), col("CreateTime", "datetime", kNotNull, now)},
         {},
         fieldRows(),
         false});
    t.push_back({s("日程表"),
                 K::User,
                 {col("编号", "autoincrement(1,1)", kKey, {}), col("提醒标题", "varchar(50)", kNull, kEmpty),
                  col("提醒内容", "varchar(255)", kNull, kEmpty),
                  col("提醒类型", "varchar(2)", kNull, kEmpty), col("提醒时间", "datetime", kNull, now),
                  col("提醒过", "integer", kNull, zero), col("农历日期", "varchar(10)", kNull, kEmpty)},
                 // The calendar reads a month by kind and time (see the month's read).
                 {{s("提醒时间"), s("提醒类型,提醒时间")}},
                 {},
                 true});
    t.push_back({s("邮件箱"),
                 K::User,
                 {col("序号", "autoincrement(1,1)", kKey, {}), col("标题", "varchar(100)", kNull, kEmpty),
                  col("内容", "memo", kNull, kEmpty), col("附件保存地址", "memo", kNull, kEmpty),
                  col("类型", "varchar(2)", kNull, kEmpty), col("收信日期", "datetime", kNull, now)},
                 {},
                 {},
                 false});
    // Like 短语分类表, this table has no key column.
    t.push_back(
        {s("邮件设置"),
         K::User,
         {col("邮箱用户名", "varchar(20)", kNull, kEmpty), col("邮箱密码", "varchar(20)", kNull, kEmpty),
          col("Smtp服务器", "varchar(50)", kNull, kEmpty), col("Pop3服务器", "varchar(50)", kNull, kEmpty)},
         {},
         {},
         false});

    // Shared phrase database (data/data.mdb); created by TQvDatabase::CreatePhraseTables.
    t.push_back({s("短语分类表"),
                 K::Shared,
                 {col("分类名称", "varchar(50)", {}, kEmpty), col("分类版本", "integer", {}, zero)},
                 {},
                 {},
                 false});
    // The shared tables pass an empty null rule, so their column text carries neither null nor not
    // null; the quoted defaults are text literals.
    t.push_back({s("常用短语表"),
                 K::Shared,
                 {col("记录编号", "autoincrement(1,1)", kKey, {}),
                  col("短语类别", "varchar(50)", {}, QStringLiteral("'未分类'")),
                  col("短语作者", "varchar(50)", {}, QStringLiteral("'中国短语'")),
                  col("短语内容", "varchar(255)", {}, kEmpty), col("发送次数", "integer", {}, zero),
                  col("加入时间", "datetime", {}, now), col("短语版本", "integer", {}, zero)},
                 {},
                 {},
                 false});
    return t;
}

} // namespace

// Built on the first call; C++ runs the initialisation of a function static once, even with
// concurrent callers. The vector is const, so references to it and the pointers FindQvTable
// returns stay valid for the rest of the program.
const std::vector<TQvTableDef>& QvTableCatalog()
{
    static const std::vector<TQvTableDef> catalog = build();
    return catalog;
}

// Does a linear, case-insensitive scan and returns the first matching entry. It returns nullptr
// when none matches, which the upgrade functions check before use.
const TQvTableDef* FindQvTable(const QString& name)
{
    for (const TQvTableDef& t : QvTableCatalog())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Keeps catalog order, so the names come out in creation order for that database.
QStringList QvTableNames(TQvDbKind db)
{
    QStringList names;
    for (const TQvTableDef& t : QvTableCatalog())
        if (t.db == db)
            names << t.name;
    return names;
}

bool IsImportScratchTable(const QString& name)
{
    // Matches exactly 14 digits, optionally 3 more, then _temp and one digit, in any letter case.
    // For example, 12345678901234_temp1 and 12345678901234567_TEMP0 match, but
    // 12345678901234_temp12 and mytemp do not. The expression is compiled once as a function
    // static.
    static const QRegularExpression kScratch(QStringLiteral("^[0-9]{14}([0-9]{3})?_temp[0-9]$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return kScratch.match(name).hasMatch();
}
