/*
 * Prepares a fax send. The typed numbers are split, checked and deduplicated, and the form is
 * checked in a fixed order. BuildFaxJob then turns a passed check and the composed pages into a
 * mass-send job. The job writes the pages as one TIFF into its own temporary folder, under an
 * upload name built from the time and the account. Its content is a text block naming that file,
 * the page count and the description.
 */
#include "services/fax/FaxJob.h"

#include "core/PhoneNumber.h"
#include "services/fax/FaxPages.h"
#include "services/sms/SmsElement.h"

#include <QRegularExpression>

namespace fax {

QStringList CheckNumbers(const QString& field, QStringList* refused)
{
    // Entries are split on ASCII and full-width commas and semicolons, and on whitespace.
    static const QRegularExpression separators(QStringLiteral("[,，;；\\s]+"));
    static const QRegularExpression form(QStringLiteral("^[0-9]+(-[0-9]+)*$"));
    QStringList numbers;
    for (const QString& entry : field.split(separators, Qt::SkipEmptyParts)) {
        const QString digits = DigitsOnly(entry);
        // An entry must be digit groups joined by single hyphens, so "010-12345678" passes while
        // "-123" and "12--3" are refused. Its digits must also pass IsFixedLineNumber or
        // IsPhoneNumber.
        if (!form.match(entry).hasMatch() || !(IsFixedLineNumber(digits) || IsPhoneNumber(digits))) {
            if (refused)
                *refused << entry;
            continue;
        }
        // Duplicates are compared by their digits, so "010-1234" and "0101234" give one number.
        // The first appearance keeps its place in the order.
        if (!numbers.contains(digits))
            numbers << digits;
    }
    return numbers;
}

TFaxSendCheck CheckFaxSend(const TFaxSendForm& form)
{
    TFaxSendCheck check;
    if (form.Offline) {
        check.Message = QStringLiteral("请先上线");
        return check;
    }
    QStringList refused;
    check.Numbers = CheckNumbers(form.Numbers, &refused);
    // A field holding only separators, such as ",;", yields no numbers and no refusals, so it is
    // treated as empty. A single refused entry blocks the send even when the other entries are
    // valid.
    if (form.Numbers.trimmed().isEmpty() || (check.Numbers.isEmpty() && refused.isEmpty())) {
        check.Message = QStringLiteral("请先选择需要发送的传真号码");
        check.NumbersWrong = true;
    } else if (!refused.isEmpty()) {
        check.Message = QStringLiteral("传真号码不正确: ") + refused.join(u',');
        check.NumbersWrong = true;
    } else if (form.PageCount <= 0) {
        check.Message = QStringLiteral("请设定传真文件.");
    }
    // The numbers are cleared on every failure, so a non-empty list means the send may go.
    if (!check.Message.isEmpty())
        check.Numbers.clear();
    return check;
}

QString UploadName(const QDateTime& now, const QString& account)
{
    // For example, account "abc" gives fourteen time digits followed by "Cabc.tif".
    return now.toString(QStringLiteral("yyyyMMddhhmmss")) + u'C' + account + QStringLiteral(".tif");
}

QString Description(const QString& typed, const QDateTime& now)
{
    const QString text = typed.trimmed();
    return text.isEmpty() ? now.toString(QStringLiteral("yyyy-MM-dd hh:mm")) + QStringLiteral("发送的传真")
                          : text;
}

QString FaxBlock(const QString& uploadName, int pages, const QString& description)
{
    const QString end = QStringLiteral("\r\n");
    return QStringLiteral("[网络传真]") + end + QStringLiteral("Filename=") + uploadName + end +
           QStringLiteral("ImageCount=") + QString::number(pages) + end + QStringLiteral("Descrption=") +
           description + end;
}

TFaxJob::TFaxJob(TQvClient* client) : TQvMassSendActionExtend(client) {}

std::unique_ptr<TFaxJob> BuildFaxJob(TQvClient* client, const TFaxSendCheck& check, const TFaxPages& pages,
                                     const QString& account, const QString& description, const QDateTime& now,
                                     QString* error)
{
    // A check with a message, or with no numbers, or with no pages, is refused. When the check has
    // no message, the error becomes the missing-file text.
    if (!check.Message.isEmpty() || check.Numbers.isEmpty() || pages.IsEmpty()) {
        if (error)
            *error = check.Message.isEmpty() ? QStringLiteral("请设定传真文件.") : check.Message;
        return nullptr;
    }
    auto job = std::make_unique<TFaxJob>(client);
    if (!job->Folder().isValid()) {
        if (error)
            *error = QStringLiteral("无法创建临时文件夹");
        return nullptr;
    }
    // The account name goes into a file name: anything but a plain name part is dropped.
    QString safeAccount = account;
    // Slashes, backslashes, colons and control characters are removed, so "a/b:c" becomes "abc"
    // and the TIFF is written inside the job's folder.
    safeAccount.remove(QRegularExpression(QStringLiteral("[/\\\\:\\x00-\\x1f]")));
    const QString name = UploadName(now, safeAccount);
    const QString tiff = job->Folder().filePath(name);
    // Write sets the error text itself when it fails.
    if (!pages.Write(tiff, error))
        return nullptr;
    const QString block = FaxBlock(name, pages.Count(), description);
    job->SmsType = quint8(KindFax);
    job->Scheduled = false;
    job->SendTime = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    job->Content = block;
    job->Elements = sms::BuildElement(check.Numbers, sms::PrepareContent(block, sms::KindLong, 0), true);
    // The uploaded TIFF lies in the job's folder, which lives as long as the returned job does.
    job->AddUploadFile(tiff);
    job->FailText = QStringLiteral("发送传真失败");
    return job;
}

} // namespace fax
