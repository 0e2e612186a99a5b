#pragma once
// Personalised messages (专项短信): an SMS text with placeholders that name customer columns,
// such as [姓名] or [生日], filled in for every receiver from his own row of 用户表. The rows of
// a batch of receivers are read by one statement whose only variable parts are bound values;
// the text is filled in here, so nothing typed into a message reaches a statement.
#include <QList>
#include <QString>
#include <QVariant>

class TQvDatabase;
class TQvFieldsAdmin;
class TReceivers;

namespace sms {

struct TMergeField {
    QString Caption; // the placeholder's name
    QString Column;  // its column of 用户表
};

// The catalogue's columns in catalogue order; columns whose names could not stand as a bare
// column reference are left out.
QList<TMergeField> MergeFields(const TQvFieldsAdmin& catalogue);
// The built-in columns (name = caption), for a catalogue that is not loaded.
QList<TMergeField> BuiltInMergeFields();

// True when text holds "[" + the caption of a field + "]".
bool HasFieldPlaceholder(const QString& text, const QList<TMergeField>& fields);

// The fields whose placeholders occur in content, in field order.
QList<TMergeField> UsedFields(const QString& content, const QList<TMergeField>& fields);

// A column's value as the message shows it: 性别 0 先生 and anything else 女士, dates as
// year-month-day without leading zeros, null as empty text.
QString FieldText(const TMergeField& field, const QVariant& value);

// content with each placeholder of used replaced by the value at the same index of values.
QString FillPlaceholders(const QString& content, const QList<TMergeField>& used, const QVariantList& values);

struct TMergeSource {
    TQvDatabase* Database = nullptr;
    QString Connection; // the account's database
    QList<TMergeField> Fields;
    int BatchSize = 500; // numbers per lookup
};

// Gives every receiver its own content from content: receivers found in 用户表 (first row by
// 手机) get the placeholders filled, the others the content as typed. A lookup that fails
// leaves the contents of its batch as they were. Returns the number of failed lookups.
int MergeMessages(TReceivers& receivers, const QString& content, const TMergeSource& source);

} // namespace sms
