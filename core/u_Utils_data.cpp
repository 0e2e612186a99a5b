// Data routines of u_Utils: log lines, phrase-table statements and the loader of
// delimited text files.
#include "core/u_Utils.h"

#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"

#include <QFile>

void AddLogLine(const QString& text, QStringList* log)
{
    if (!log)
        return;
    // HH gives hours on the 24-hour clock.
    log->append(u'[' + AppClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                QStringLiteral("] ") + text);
}

QStringList PhraseTableStatements()
{
    return {
        QStringLiteral(
            "create table 短语分类表(分类名称 varchar(50) default '', 分类版本 integer default 0)"),
        QStringLiteral("create table 常用短语表(记录编号 autoincrement(1,1)  primary key, "
                       "短语类别 varchar(50) default '未分类', 短语作者 varchar(50) default '中国短语', "
                       "短语内容 varchar(255) default '', 发送次数 integer default 0, "
                       "加入时间 datetime default now, 短语版本 integer default 0)"),
    };
}

namespace {

std::optional<QStringList> readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = gbk::decode(file.readAll());
    // CRLF is replaced first so that it does not become two breaks. For example, "a\r\nb\r"
    // becomes "a\nb\n", which splits into "a", "b" and an empty last entry that is then dropped.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line break ending the last line starts no new line
    return lines;
}

} // namespace

std::optional<TTextRecordset> LoadTextToRecordset(const QString& path)
{
    std::optional<QStringList> lines = readLines(path);
    // After a notice, the read is tried exactly once more. A second failure returns nullopt.
    if (!lines) {
        TSkinMessage::Info(QStringLiteral("读取文件失败."));
        lines = readLines(path);
        if (!lines)
            return std::nullopt;
    }
    const QString first = lines->isEmpty() ? QString() : lines->first();
    QString separator = QStringLiteral("\t");
    // The first line chooses the separator. "a;b;c" has no tab but does have a ";", so ";" is used
    // and n becomes 3.
    if (first.split(u'\t').size() < 2 && first.split(u';').size() > 1)
        separator = QStringLiteral(";");
    // The column count is fixed by the first line: extra pieces in later lines are dropped, and
    // missing ones stay null. An empty file gives n = 1, field F1 and no rows.
    const qsizetype n = first.split(separator).size();

    TTextRecordset set;
    for (qsizetype k = 1; k <= n; ++k)
        set.fields.append(QStringLiteral("F%1").arg(k));
    for (const QString& line : *lines) {
        // Lines holding only blanks are skipped and produce no row.
        if (line.trimmed().isEmpty())
            continue;
        const QStringList pieces = line.split(separator);
        std::vector<std::optional<QString>> row(size_t(n), std::nullopt);
        for (qsizetype k = 0; k < n && k < pieces.size(); ++k) {
            const QString piece = pieces[k].trimmed();
            // Length is counted in UTF-16 units after trimming. A piece longer than 150 is
            // replaced by the fixed notice text.
            row[size_t(k)] =
                piece.size() > TTextRecordset::FieldWidth ? QStringLiteral("内容过长,被忽略.") : piece;
        }
        set.rows.push_back(std::move(row));
    }
    return set;
}
