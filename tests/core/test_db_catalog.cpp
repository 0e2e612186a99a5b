// A fresh account: both files with every catalogue table, column by column, with indexes,
// first rows and defaults; the shared phrase database.
#include "core/GlobalParameter.h"
#include "core/QvDBVersion.h"
#include "core/QvDb.h"
#include "core/QvDbCatalog.h"
#include "tests/support/client/TestDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test starts from an account prepared by TAccountDb under the given name, with the program
// build set to 57.
class FreshAccount : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("张三")));
        TQvDBVersion::SetProgramBuild(57);
    }
};

// What a Jet column of the catalogue must become on SQLite.
struct Expected {
    QString type;
    bool notNull;
    bool pk;
};

// Maps the lowercase Jet type by prefix. Autoincrement and integer give INTEGER, and varchar keeps
// its length: varchar(20) gives VARCHAR(20), because mid(7) keeps "(20)". memo and text give TEXT,
// datetime gives DATETIME TEXT and image gives BLOB. Any other type leaves the type empty. notNull
// and pk follow from the column's null rule text.
Expected expectedFor(const TQvColumn& c)
{
    const QString t = c.type.toLower();
    Expected e{QString(), c.nullRule == u"not null", c.nullRule == u"primary key"};
    if (t.startsWith(u"autoincrement"))
        e.type = QStringLiteral("INTEGER");
    else if (t.startsWith(u"varchar("))
        e.type = QStringLiteral("VARCHAR") + c.type.mid(7);
    else if (t == u"memo" || t == u"text")
        e.type = QStringLiteral("TEXT");
    else if (t == u"datetime")
        e.type = QStringLiteral("DATETIME TEXT");
    else if (t == u"integer")
        e.type = QStringLiteral("INTEGER");
    else if (t == u"image")
        e.type = QStringLiteral("BLOB");
    return e;
}

// The SQLite default expected for a Jet default of the catalogue.
QString expectedDefault(const QString& jet)
{
    if (jet.isEmpty())
        return {};
    if (jet == u"''" || jet == u"\"\"")
        return QStringLiteral("''");
    if (jet == u"now" || jet == u"now()")
        return QStringLiteral("datetime('now','localtime')");
    if (jet.startsWith(u"dateadd"))
        return QStringLiteral("min(datetime('now','localtime','+60 months'),date('now','localtime','start of "
                              "month','+61 months','-1 day')||' '||time('now','localtime'))");
    return jet;
}

TEST_F(FreshAccount, BothFilesHoldEveryTableColumnByColumn)
{
    QString error;
    ASSERT_TRUE(db->OpenUser(&error)) << error.toStdString();
    // The per-account files sit in a folder named after the account inside the program folder. The
    // shared database stays under data/.
    const QString folder = AppPaths().ProgramDir + QStringLiteral("张三/");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(db->UserDbPath, folder + QStringLiteral("C张三.mdb"));
    EXPECT_EQ(db->LogDbPath, folder + QStringLiteral("C张三_log.mdb"));
    EXPECT_EQ(db->SharedDbPath, AppPaths().ProgramDir + QStringLiteral("data/data.mdb"));
    ASSERT_TRUE(QFileInfo::exists(db->UserDbPath));
    ASSERT_TRUE(QFileInfo::exists(db->LogDbPath));

    for (const TQvTableDef& t : QvTableCatalog()) {
        // Shared tables are skipped. Every other table is checked through the connection of its
        // own kind, and must be absent from the other one.
        if (t.db == TQvDbKind::Shared)
            continue;
        const QString& conn = t.db == TQvDbKind::User ? db->UserConnection : db->LogConnection;
        const QString& other = t.db == TQvDbKind::User ? db->LogConnection : db->UserConnection;
        SCOPED_TRACE(t.name.toStdString());
        const TDbRows info = db->Query(conn,
                                       QStringLiteral("select name, type, [notnull], dflt_value, pk from "
                                                      "pragma_table_info(?)"),
                                       {t.name});
        ASSERT_EQ(info.rows.size(), t.columns.size());
        for (size_t i = 0; i < t.columns.size(); ++i) {
            const TQvColumn& c = t.columns[i];
            const QVariantList& r = info.rows[i];
            const Expected e = expectedFor(c);
            SCOPED_TRACE(c.name.toStdString());
            EXPECT_EQ(r[0].toString(), c.name);
            EXPECT_EQ(r[1].toString(), e.type);
            EXPECT_EQ(r[2].toInt() == 1, e.notNull);
            EXPECT_EQ(r[4].toInt() == 1, e.pk);
            // A column without a default reads back as an empty string, matching expectedDefault's
            // empty result.
            EXPECT_EQ(r[3].toString(), expectedDefault(c.defaultExpr));
        }
        // Each table lies in its own database only.
        EXPECT_TRUE(
            db->Query(other, QStringLiteral("select name from pragma_table_info(?)"), {t.name}).rows.empty());
        // Indexes, named per table so that the SendID indexes of three tables all exist.
        const TDbRows idx = db->Query(conn,
                                      QStringLiteral("select name from pragma_index_list(?) where origin='c' "
                                                     "order by name"),
                                      {t.name});
        QStringList got, want;
        for (const auto& row : idx.rows)
            got << row[0].toString();
        for (const TQvIndex& index : t.indexes)
            want << t.name + u'_' + index.name;
        got.sort();
        want.sort();
        EXPECT_EQ(got, want);
    }
    // The column catalogue answers with the type numbers a Jet program expects.
    QStringList types, lengths;
    // GetSchemaValues gives one value per column of 用户表, in column order, 20 in all. The lengths
    // list holds the varchar size.
    db->GetSchemaValues(db->UserConnection, QStringLiteral("用户表"), types, QStringLiteral("DATA_TYPE"));
    db->GetSchemaValues(db->UserConnection, QStringLiteral("用户表"), lengths,
                        QStringLiteral("CHARACTER_MAXIMUM_LENGTH"));
    ASSERT_EQ(types.size(), 20);
    EXPECT_EQ(types[0], QStringLiteral("3"));   // 记录编号
    EXPECT_EQ(types[1], QStringLiteral("202")); // 姓名
    EXPECT_EQ(lengths[1], QStringLiteral("20"));
    EXPECT_EQ(types[11], QStringLiteral("7"));   // 生日
    EXPECT_EQ(types[15], QStringLiteral("202")); // 备注
    db->GetSchemaValues(db->LogConnection, QStringLiteral("聊天记录"), types, QStringLiteral("DATA_TYPE"));
    EXPECT_EQ(types[3], QStringLiteral("205")); // 聊天内容
    // The autoincrement keys are real SQLite autoincrement keys.
    EXPECT_TRUE(
        db->Query(db->LogConnection, QStringLiteral("select sql from sqlite_master where name='聊天记录'"))
            .rows[0][0]
            .toString()
            .contains(QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT")));
}

TEST_F(FreshAccount, FirstRowsOfGroupsAndFieldCatalogue)
{
    ASSERT_TRUE(db->OpenUser());
    // 目录表 starts with three groups in display order 1 to 3. Each is its own full name, sits at the
    // top level and has no users.
    const TDbRows groups = db->Query(
        db->UserConnection,
        QStringLiteral(
            "select 目录名称, 目录全名, 显示次序, 上级目录, 用户数量 from 目录表 order by 目录编号"));
    ASSERT_EQ(groups.rows.size(), 3u);
    const char* names[] = {"我的客户", "新名单", "黑名单"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(groups.rows[i][0].toString(), QString::fromUtf8(names[i]));
        EXPECT_EQ(groups.rows[i][1].toString(), QString::fromUtf8(names[i]));
        EXPECT_EQ(groups.rows[i][2].toInt(), i + 1);
        EXPECT_EQ(groups.rows[i][3].toInt(), 0);
        EXPECT_EQ(groups.rows[i][4].toInt(), 0);
    }
    const TDbRows fields = db->Query(
        db->UserConnection,
        QStringLiteral(
            "select FieldName, UI_Caption, EnableInList, ListWidth, ListIndex, ListAutoWidth, UI_Width, "
            "FieldPropty, Alert from UserFieldsEx order by ID"));
    // 16 field rows. Only 手机, 姓名, 备注, 加入时间 and 到期时间 are in the list, with list indexes 1, 3, 2, 4,
    // 5 in id order.
    ASSERT_EQ(fields.rows.size(), 16u);
    struct Row {
        const char* name;
        int inList, width, index, autoWidth;
    };
    const Row want[] = {{"手机", 1, 120, 1, 0},    {"传真", 0, 0, 0, 0},      {"备注", 1, 120, 3, 1},
                        {"Email", 0, 0, 0, 0},     {"QQ", 0, 0, 0, 0},        {"称呼", 0, 0, 0, 0},
                        {"生日", 0, 0, 0, 0},      {"姓名", 1, 70, 2, 0},     {"性别", 0, 0, 0, 0},
                        {"加入时间", 1, 90, 4, 0}, {"到期时间", 1, 90, 5, 0}, {"电话", 0, 0, 0, 0},
                        {"地址", 0, 0, 0, 0},      {"单位", 0, 0, 0, 0},      {"邮编", 0, 0, 0, 0},
                        {"农历生日", 0, 0, 0, 0}};
    for (int i = 0; i < 16; ++i) {
        const QVariantList& r = fields.rows[i];
        EXPECT_EQ(r[0].toString(), QString::fromUtf8(want[i].name));
        EXPECT_EQ(r[1].toString(), QString::fromUtf8(want[i].name));
        EXPECT_EQ(r[2].toInt(), want[i].inList);
        EXPECT_EQ(r[3].toInt(), want[i].width);
        EXPECT_EQ(r[4].toInt(), want[i].index);
        EXPECT_EQ(r[5].toInt(), want[i].autoWidth);
        EXPECT_EQ(r[6].toInt(), 120);
        EXPECT_TRUE(r[7].isNull());
        EXPECT_EQ(r[8].toString(), QString());
    }
    // The list order the field catalogue reads.
    const TDbRows ordered =
        db->Query(db->UserConnection, QStringLiteral("select * from  UserFieldsEx order by "
                                                     "iif(EnableInList,0,1),iif(ListIndex=0,100,"
                                                     "ListIndex),id "));
    QStringList firstFive;
    for (int i = 0; i < 5; ++i)
        firstFive << ordered.value(i, QStringLiteral("FieldName")).toString();
    EXPECT_EQ(firstFive, (QStringList{QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("备注"),
                                      QStringLiteral("加入时间"), QStringLiteral("到期时间")}));
    EXPECT_EQ(ordered.value(5, QStringLiteral("FieldName")).toString(), QStringLiteral("传真"));
}

TEST_F(FreshAccount, DefaultsOfNewRows)
{
    ASSERT_TRUE(db->OpenUser());
    // One second of slack before the insert allows for the join time being stored to whole
    // seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_EQ(db->ExecSQL(db->UserConnection, QStringLiteral("insert into 用户表(手机, 组别) values(?, 1)"),
                          {QStringLiteral("13800000000")}),
              1);
    const TDbRows r = db->Query(
        db->UserConnection, QStringLiteral("select 加入时间, 到期时间, 生日, 姓名, 备注, 性别 from 用户表"));
    ASSERT_EQ(r.rows.size(), 1u);
    const QDateTime added =
        QDateTime::fromString(r.rows[0][0].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime expiry =
        QDateTime::fromString(r.rows[0][1].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(added.isValid());
    // The join time must fall between 0 and 3 seconds after before.
    EXPECT_LE(before.secsTo(added), 3);
    EXPECT_GE(before.secsTo(added), 0);
    // Sixty months later; Qt's addMonths keeps the day or takes the month's last, as Jet does.
    EXPECT_EQ(expiry, added.addMonths(60));
    EXPECT_EQ(r.rows[0][3].toString(), QString());
    EXPECT_EQ(r.rows[0][5].toInt(), 0);

    // A chat row inserted without IDs gets 20 in both 好友ID and 会议ID, and typeof shows the value is
    // stored as text.
    ASSERT_EQ(db->ExecSQL(db->LogConnection, QStringLiteral("insert into 聊天记录(好友姓名) values('x')")),
              1);
    const TDbRows chat =
        db->Query(db->LogConnection, QStringLiteral("select 好友ID, 会议ID, typeof(好友ID) from 聊天记录"));
    EXPECT_EQ(chat.rows[0][0].toString(), QStringLiteral("20"));
    EXPECT_EQ(chat.rows[0][1].toString(), QStringLiteral("20"));
    EXPECT_EQ(chat.rows[0][2].toString(), QStringLiteral("text"));
    // Two identical 邮件设置 rows both insert, so that column carries no uniqueness rule.
    EXPECT_EQ(db->ExecSQL(db->UserConnection, QStringLiteral("insert into 邮件设置(邮箱用户名) values('a')")),
              1);
    EXPECT_EQ(db->ExecSQL(db->UserConnection, QStringLiteral("insert into 邮件设置(邮箱用户名) values('a')")),
              1);
    // Text compares without regard to case, as in Jet.
    EXPECT_EQ(db->LookupValue(db->UserConnection, QStringLiteral("UserFieldsEx"), -1,
                              QStringLiteral("FieldName = 'email'"), QStringLiteral("count(1)")),
              1);
}

TEST_F(FreshAccount, RefusesAccountNamesThatLeaveTheProgramFolder)
{
    // An empty name, a parent reference, either slash and a drive-like colon each make OpenUser
    // fail with an error text. A slash in UserType fails as well, and no account folder is
    // created.
    for (const char* name : {"", "..", "a/b", "..\\x", "c:"}) {
        db->Account = QString::fromUtf8(name);
        QString error;
        EXPECT_FALSE(db->OpenUser(&error)) << name;
        EXPECT_FALSE(error.isEmpty());
    }
    db->Account = QStringLiteral("ok");
    db->UserType = QStringLiteral("/");
    EXPECT_FALSE(db->OpenUser());
    EXPECT_FALSE(QFileInfo::exists(AppPaths().ProgramDir + QStringLiteral("ok")));
}

TEST_F(FreshAccount, PhraseDatabase)
{
    QStringList log;
    // Creating a new file logs two lines, start and success, each ending with the path. Calling
    // again on the existing file succeeds and logs nothing.
    EXPECT_TRUE(TQvDatabase::CreateMdbFile(AppPaths().PhraseDbPath, &log));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("] 正在创建数据库: ") + AppPaths().PhraseDbPath));
    EXPECT_TRUE(
        log[1].endsWith(QStringLiteral("] 创建数据库(") + AppPaths().PhraseDbPath + QStringLiteral(")成功")));
    log.clear();
    EXPECT_TRUE(TQvDatabase::CreateMdbFile(AppPaths().PhraseDbPath, &log)); // exists: nothing logged
    EXPECT_TRUE(log.isEmpty());
    QString error;
    // The phrase table fills in its defaults: category 未分类, author 中国短语, a send count of 0 and a
    // valid join time.
    ASSERT_TRUE(db->CreatePhraseTables(&error)) << error.toStdString();
    ASSERT_EQ(db->ExecSQL(db->SharedConnection, QStringLiteral("insert into 常用短语表(短语内容) values(?)"),
                          {QStringLiteral("您好")}),
              1);
    const TDbRows r =
        db->Query(db->SharedConnection,
                  QStringLiteral("select 短语类别, 短语作者, 发送次数, 加入时间 from 常用短语表"));
    EXPECT_EQ(r.rows[0][0].toString(), QStringLiteral("未分类"));
    EXPECT_EQ(r.rows[0][1].toString(), QStringLiteral("中国短语"));
    EXPECT_EQ(r.rows[0][2].toInt(), 0);
    EXPECT_TRUE(
        QDateTime::fromString(r.rows[0][3].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
    QStringList columns;
    // GetColumnNames returns the column count and fills the names in declaration order.
    EXPECT_EQ(db->GetColumnNames(db->SharedConnection, QStringLiteral("短语分类表"), columns), 2);
    EXPECT_EQ(columns, (QStringList{QStringLiteral("分类名称"), QStringLiteral("分类版本")}));
}

} // namespace
