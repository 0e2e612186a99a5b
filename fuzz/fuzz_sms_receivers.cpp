// The SMS workbench's readers of outside text on any bytes: number files, one-to-one files,
// lines from another window, free text scanned for numbers, copied spreadsheet cells turned
// into per-row messages, and a template filled from a row.
#include "core/tables/TableText.h"
#include "services/sms/MergeMessages.h"
#include "services/sms/NumberReader.h"
#include "services/sms/Receivers.h"
#include "services/sms/RowMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = tables::detail::DecodeGuess(bytes);
    // Text told as UTF-16 or UTF-32 decodes to fewer characters than it has bytes.
    if (tables::detail::IsWideText(bytes) && text.size() > bytes.size() / 2 + 1)
        __builtin_trap();
    TReceivers loaded; // a numbers file's bytes, the whole list at once
    loaded.Assign(sms::NumbersOfLines(bytes));
    if (loaded.Count() > bytes.size() / 11)
        __builtin_trap();
    TReceivers receivers;
    for (const QString& n : sms::NumbersOfLines(text))
        receivers.Add(n);
    for (const sms::TNumberContent& row : sms::OneToOneLines(text)) {
        receivers.Add(row.first);
        receivers.SetContent(row.first, row.second);
    }
    for (const QString& n : sms::CheckedLines(text))
        receivers.Add(n);
    const QStringList found = sms::ScanNumbers(text);
    if (found.size() > text.size())
        __builtin_trap();
    sms::TRowMessages rows;
    rows.SetCells(sms::TabCells(text));
    rows.Template = text.left(200);
    rows.Collect();
    const QList<sms::TMergeField> fields = sms::BuiltInMergeFields();
    const QList<sms::TMergeField> used = sms::UsedFields(text, fields);
    QVariantList values;
    for (qsizetype i = 0; i < used.size(); ++i)
        values << text.left(i);
    sms::FillPlaceholders(text, used, values);
    sms::LowerCaptionCount(text, 1);
    return 0;
}
