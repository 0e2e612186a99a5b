#pragma once
// The send, call and video-meeting logs of the account's log database as the history
// viewer lists them: date-range filters, send kinds, totals, deleting ticked rows and
// exporting send-log rows to an .xlsx file. Values are always bound.
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TQvDatabase;

namespace talklogs {
// The day range from the start of `from` up to and including the start of the day after
// `to`, or the refusal text when from lies after to.
struct TDayRange {
    QString from, to;
};
std::optional<TDayRange> DayRange(const QDate& from, const QDate& to, QString* refusal);
extern const char* const RangeRefusal; // "起始时间不能大于结束时间."

// The send kinds of the "发送类型" box and their MsgType codes ("" for "全部").
struct TSendKind {
    const char* caption;
    const char* code;
};
extern const TSendKind SendKinds[6];
} // namespace talklogs

// One listed send-log row.
struct TMobileItem {
    qint64 ID = 0;
    QString SendTime;
    QString Content;
    int SuccessCount = 0;
    QString SuccessMobiles;
    int FailureCount = 0;
    QString FailureMobiles;
    bool Ticked = false;
};

struct TSendLog {
    bool ok = false;
    QString error;
    std::vector<TMobileItem> items;
    qint64 successSum = 0;
    qint64 failureSum = 0;
    // "合计信息: 共发送号码:%d (成功:%d/失败:%d)  "
    QString TotalsText() const;
};

// Rows of the call log (电话, 开始时间, 结束时间, 通话时长) or the video-meeting log (标题,
// 开始时间, 主持人), newest first, as the texts of their cells and their ids.
struct TLogRow {
    qint64 ID = 0;
    QStringList cells;
};
struct TLogRows {
    bool ok = false;
    QString error;
    std::vector<TLogRow> rows;
};

class TTalkLogs {
public:
    TTalkLogs(TQvDatabase* db, QString connection) : m_db(db), m_connection(std::move(connection)) {}

    // kindIndex: index into SendKinds.
    TSendLog LoadSendLog(const talklogs::TDayRange& range, int kindIndex) const;
    TLogRows LoadCallLog(const talklogs::TDayRange& range) const;
    TLogRows LoadVideoLog(const talklogs::TDayRange& range) const;

    // Deletes rows by id from 发送明细表, 电话通话记录 or 视频会议记录. Returns the rows
    // deleted, -1 (error set) on an error.
    int DeleteRows(const QString& table, const std::vector<qint64>& ids, QString* error = nullptr) const;

    // Writes the send-log rows with these ids to a new .xlsx file (sheet "Sheet1", one
    // header line, then 发送时间, 成功数, 成功手机, 失败数, 失败手机, 发送内容). Returns the
    // rows written, -1 (error set) on an error.
    int ExportSendLog(const std::vector<qint64>& ids, const QString& fileName,
                      QString* error = nullptr) const;

private:
    TLogRows LoadLog(const QString& table, const QStringList& columns,
                     const talklogs::TDayRange& range) const;

    TQvDatabase* m_db;
    QString m_connection;
};

// "1,2,3" of ids in order.
QString JoinIds(const std::vector<qint64>& ids);
