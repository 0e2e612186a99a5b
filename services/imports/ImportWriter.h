#pragma once
// What every customer import ends with: groups found or made in 目录表, rows written to 用户表
// one group at a time in one transaction, and a result that says what was imported and what
// was left out and why. Column names come only from 用户表's own column list; every value is
// bound.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class TQvDatabase;

// One line of the report: a left-out row (count 1) or a group of them (count n).
struct TImportSkip {
    QString mobile;
    QString name;
    QString group;
    int count = 1;
    QString reason;
};

struct TImportResult {
    bool finished = false; // the import ran to its end (rows may still have been left out)
    QString error;         // why it did not, for the user
    int total = 0;         // rows read from the source
    int imported = 0;      // rows written to 用户表
    int skipped = 0;       // rows left out (the sum of the counts below)
    std::vector<TImportSkip> skips;
    QList<int> groups;      // the groups that received rows or were made
    QStringList groupNames; // the names of those the import named

    void Skip(TImportSkip s)
    {
        skipped += s.count;
        skips.push_back(std::move(s));
    }
};

namespace importtext {
inline const QString BadNumber = QStringLiteral("号码不合法.");
inline const QString Existing = QStringLiteral("号码在原有资料中已经存在.");
inline const QString Repeated = QStringLiteral("导入资料中号码重复.");
inline const QString RepeatedCaption = QStringLiteral("重复号码");
inline const QString Other = QStringLiteral("其它原因.");
inline const QString SaveFailed = QStringLiteral("保存失败.");
inline const QString NoGroupName = QStringLiteral("无");
} // namespace importtext

// Rows for one group: values in the order of columns. An invalid QVariant leaves the column to
// its default; QVariant::fromValue(nullptr) writes NULL.
struct TCustomerBatch {
    QStringList columns;
    std::vector<QVariantList> rows;
    std::vector<TImportSkip> labels; // per row: what the report says when the row fails
};

// The same rows made one at a time while they are written, for imports that make them from a
// table already in memory: fill appends the values of row i (as a batch row holds them) and
// label gives what the report says of row i when the rows fail.
struct TCustomerSource {
    QStringList columns;
    size_t count = 0;
    std::function<void(size_t i, QVariantList& values)> fill;
    std::function<TImportSkip(size_t i)> label;
};

class TImportWriter {
public:
    TImportWriter(TQvDatabase& db, QString connection);

    // The columns of 用户表 (as the table names them); empty when the table cannot be read.
    const QStringList& Columns() const { return m_columns; }
    // The column of 用户表 with that name, letter case ignored; empty when there is none.
    QString Column(const QString& name) const;
    // Every mobile number already in 用户表.
    QSet<QString> ExistingMobiles() const;
    // The first group of that name anywhere in the tree (lowest number), 0 when none.
    int FindGroup(const QString& name) const;
    // Makes a group (its 显示次序 its own number); 0 with error set when it cannot.
    int AddGroup(int parent, const QString& name, QString* error = nullptr);
    // Writes the rows of one group in one transaction. On a failure nothing of the batch
    // stays and every row is reported as left out. Returns the rows written. When a new
    // group is to be made (groupId 0, newGroupName set), it is made in the same transaction.
    // The batch's columns never name 组别 (the group id is written by this routine).
    int Commit(int& groupId, const QString& newGroupName, const TCustomerBatch& batch, TImportResult& result);
    int Commit(int& groupId, const QString& newGroupName, const TCustomerSource& rows, TImportResult& result);

private:
    TQvDatabase& m_db;
    QString m_conn;
    QStringList m_columns;
};
