#pragma once
// The inbox (收件表 of the account's log database): the replies and notices the main window
// stores as they arrive. Loading a page, the query conditions, marking read, deleting and
// exporting; every value is bound, the export path never enters a statement.
#include <QDate>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

class TQvDatabase;

struct TInboxRow {
    qint64 Id = 0;  // 编号
    QString Time;   // 时间, "yyyy-MM-dd hh:mm:ss"
    QString Number; // 号码, empty for the server's notices
    QString Content;
    bool Read = false;
};

enum class TInboxPage { Unread, Read, All, Query };
enum class TInboxDay { Today, Yesterday, Earlier };

// The conditions of the query page. State: 0 全部, 1 未读, 2 已读.
struct TInboxQuery {
    QString Content;
    QDate From, To;
    int State = 0;

    // From the texts of the page (trimmed here); nothing when either date is not a
    // "yyyy-MM-dd" date.
    static std::optional<TInboxQuery> Parse(const QString& content, const QString& from, const QString& to,
                                            int state);
};

// A statement's condition with its values: " and ..." parts after the base statement.
struct TInboxFilter {
    QString Sql;
    QVariantList Params;
};

class TInbox {
public:
    // db may be null (every call then does nothing); connection empty: the log database's.
    explicit TInbox(TQvDatabase* db, QString connection = {});

    static TInboxFilter PageFilter(TInboxPage page);
    static TInboxFilter QueryFilter(const TInboxQuery& query);
    // Where a row of this time is listed.
    static TInboxDay DayOf(const QString& time, const QDate& today);

    // The rows (状态 1 never) under the filter, newest first: `limit` rows from `offset` on
    // (a negative limit: all). ok false when the table cannot be read.
    std::vector<TInboxRow> Load(const TInboxFilter& filter, bool* ok = nullptr, int limit = -1,
                                int offset = 0) const;
    int UnreadCount() const;
    // Rows changed; -1 on an error.
    int MarkRead(const std::vector<qint64>& ids) const;
    int Remove(const std::vector<qint64>& ids) const;
    // Writes 时间 and 内容 of the rows with these ids that pass the filter to a new .xlsx
    // workbook (an existing file is replaced). Returns the rows written, -1 on an error.
    int Export(const std::vector<qint64>& ids, const TInboxFilter& filter, const QString& fileName,
               QString* error = nullptr) const;

private:
    QString connection() const;
    TQvDatabase* m_db;
    QString m_connection;
};
