/*
 * Builds per-receiver texts from a template whose bracketed placeholders name 用户表 columns.
 * MergeFields and BuiltInMergeFields give the field list, UsedFields narrows it to the
 * placeholders the content holds, and TTemplate cuts the content once into literal pieces and
 * field slots. MergeMessages then reads receivers' rows in batches, one bound statement per batch,
 * and fills the template from each row through FieldText. FillPlaceholders does the same fill for
 * a single value list.
 */
#include "services/sms/MergeMessages.h"

#include "core/QvDb.h"
#include "core/QvFieldsAdmin.h"
#include "core/WriteLog.h"
#include "services/sms/Receivers.h"

#include <QDateTime>
#include <QHash>
#include <vector>

namespace sms {

namespace {

bool IsDateColumn(const QString& column)
{
    return column == u"加入时间" || column == u"到期时间" || column == u"生日";
}

// A name passing this test can be placed between "[" and "]" in a statement: no brackets, quotes,
// semicolon, whitespace or control characters, and at most 64 characters.
bool IsBareColumn(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name)
        if (c == u'[' || c == u']' || c == u'"' || c == u'\'' || c == u';' || c.isSpace() || c.unicode() < 32)
            return false;
    return true;
}

// Date and datetime variants convert directly; text is tried as "yyyy-MM-dd" on its first ten
// characters, then as an ISO datetime, otherwise the date is invalid.
QDate DateOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
        return value.toDate();
    const QString text = value.toString().trimmed();
    QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODate).date();
    return date;
}

} // namespace

QList<TMergeField> MergeFields(const TQvFieldsAdmin& catalogue)
{
    QList<TMergeField> fields;
    for (int i = 0; i < catalogue.Count(); ++i) {
        const TQvFieldItem* item = catalogue.Items(i);
        if (item && IsBareColumn(item->FieldName) && !item->UI_Caption.isEmpty())
            fields << TMergeField{item->UI_Caption, item->FieldName};
    }
    // When no catalogue item qualifies, the built-in list is used, so the result is never empty.
    return fields.isEmpty() ? BuiltInMergeFields() : fields;
}

QList<TMergeField> BuiltInMergeFields()
{
    QList<TMergeField> fields;
    for (const char* name : {"姓名", "称呼", "手机", "传真", "电话", "Email", "QQ", "单位", "地址", "邮编",
                             "生日", "加入时间", "到期时间", "备注", "性别", "农历生日"}) {
        const QString n = QString::fromUtf8(name);
        fields << TMergeField{n, n};
    }
    return fields;
}

bool HasFieldPlaceholder(const QString& text, const QList<TMergeField>& fields)
{
    // A quick exit for the common text without any "[".
    if (!text.contains(u'['))
        return false;
    for (const TMergeField& f : fields)
        if (text.contains(u'[' + f.Caption + u']'))
            return true;
    return false;
}

QList<TMergeField> UsedFields(const QString& content, const QList<TMergeField>& fields)
{
    QList<TMergeField> used;
    for (const TMergeField& f : fields)
        if (content.contains(u'[' + f.Caption + u']'))
            used << f;
    return used;
}

QString FieldText(const TMergeField& field, const QVariant& value)
{
    // 性别 is handled before the null check below, so a null or missing value shows 女士 rather than
    // empty text.
    if (field.Column == u"性别") {
        static const QString man = QStringLiteral("先生"), woman = QStringLiteral("女士");
        if (value.isNull())
            return woman;
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
            return value.toLongLong() == 0 ? man : woman;
        // Text values count as 先生 only when they read exactly "0" after trimming.
        return value.toString().trimmed() == u"0" ? man : woman;
    }
    if (value.isNull() || !value.isValid())
        return {};
    if (IsDateColumn(field.Column)) {
        const QDate date = DateOf(value);
        if (!date.isValid())
            return {};
        // No zero padding: month 3 and day 7 end in "-3-7".
        return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
    }
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // An integral double prints without decimals, so 13800.0 shows "13800"; 3.5 goes on to
        // toString.
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
    }
    return value.toString();
}

namespace {

// A content cut at its placeholders once: literal pieces and, between them, the index of the
// used field whose value goes there. Filling it for a receiver is then one pass of appends.
struct TTemplate {
    struct TPiece {
        QStringView Text;
        int Field = -1; // after the text; -1: none
    };
    std::vector<TPiece> Pieces;
    qsizetype Literal = 0; // characters of text in all pieces

    TTemplate(const QString& content, const QList<TMergeField>& used)
    {
        // Keys are views into the captions of used, so used must stay alive while the constructor
        // runs; the pieces themselves view content, which must outlive the template.
        QHash<QStringView, int> index;
        for (qsizetype i = 0; i < used.size(); ++i)
            index.insert(QStringView(used[i].Caption), int(i));
        const QStringView all(content);
        qsizetype at = 0, piece = 0;
        while (at < all.size()) {
            const qsizetype open = all.indexOf(u'[', at);
            if (open < 0)
                break;
            const qsizetype close = all.indexOf(u']', open + 1);
            if (close < 0)
                break;
            const auto it = index.constFind(all.mid(open + 1, close - open - 1));
            if (it == index.constEnd()) {
                // Bracketed text that names no used field stays literal; the scan resumes after
                // its "[", so in "[[姓名]" the inner placeholder is still found.
                at = open + 1;
                continue;
            }
            // The literal text before the "[" is stored with the field that follows it; the next
            // literal starts after the "]".
            Pieces.push_back({all.mid(piece, open - piece), *it});
            at = piece = close + 1;
        }
        // The trailing literal always closes the list, even when empty. Example: "Hi [姓名]!" gives
        // {"Hi ", 0} and {"!", -1}.
        Pieces.push_back({all.mid(piece), -1});
        for (const TPiece& p : Pieces)
            Literal += p.Text.size();
    }

    // values[first + field] is the value of a field.
    QString Fill(const QList<TMergeField>& used, const QVariantList& values, qsizetype first) const
    {
        QString out;
        // Sixteen characters per piece is only a guess at each value's length to limit
        // reallocations.
        out.reserve(Literal + 16 * qsizetype(Pieces.size()));
        for (const TPiece& p : Pieces) {
            out += p.Text;
            if (p.Field >= 0)
                out += FieldText(used[p.Field],
                                 first + p.Field < values.size() ? values[first + p.Field] : QVariant());
        }
        return out;
    }
};

} // namespace

QString FillPlaceholders(const QString& content, const QList<TMergeField>& used, const QVariantList& values)
{
    if (used.isEmpty())
        return content;
    return TTemplate(content, used).Fill(used, values, 0);
}

int MergeMessages(TReceivers& receivers, const QString& content, const TMergeSource& source)
{
    const QList<TMergeField> used = UsedFields(content, source.Fields);
    const QStringList& numbers = receivers.Numbers();
    // Without a placeholder or a database every receiver gets the content as typed and no lookup
    // runs.
    if (used.isEmpty() || !source.Database) {
        for (const QString& number : numbers)
            receivers.SetContent(number, content);
        return 0;
    }
    QString columns;
    for (const TMergeField& f : used)
        columns += QStringLiteral(", [") + f.Column + u']';
    // content, a reference parameter, outlives filled, whose pieces view it.
    const TTemplate filled(content, used);
    // A batch size of 0 or less would stop the loop from advancing, so it is raised to 1. Example:
    // 1200 numbers with size 500 give lookups of 500, 500 and 200.
    const int size = std::max(1, source.BatchSize);
    int failures = 0;
    const QStringList all = numbers; // SetContent leaves the list as it is; a copy keeps it simple
    for (qsizetype at = 0; at < all.size(); at += size) {
        const QStringList batch = all.mid(at, size);
        QString marks;
        QVariantList params;
        for (const QString& number : batch) {
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
            params << number;
        }
        const TDbRows rows =
            source.Database->Query(source.Connection,
                                   QStringLiteral("select 手机") + columns +
                                       QStringLiteral(" from 用户表 where 手机 in (") + marks + u')',
                                   params);
        if (!rows.ok) {
            ++failures;
            AppLog().Add(QStringLiteral("专项短信 lookup failed: ") + rows.error);
            // A failed batch is logged and skipped, leaving its receivers' contents untouched.
            continue;
        }
        QHash<QString, const QVariantList*> byNumber;
        for (const QVariantList& row : rows.rows) {
            const QString number = row.value(0).toString();
            // Only the first row per number is kept; the pointers stay valid while rows lives,
            // that is for this batch.
            if (!byNumber.contains(number))
                byNumber.insert(number, &row);
        }
        for (const QString& number : batch) {
            const QVariantList* row = byNumber.value(number);
            receivers.SetContent(number, row ? filled.Fill(used, *row, 1) : content);
        }
    }
    return failures;
}

} // namespace sms
