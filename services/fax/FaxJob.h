#pragma once
// Sending a fax: the checks of a send in their order, the numbers as checked, the
// description block "[网络传真]" and the mass-send job of kind 72 that uploads the composed
// pages as one TIFF file. The TIFF is written into a temporary folder the job owns, so it
// goes when the job is done.
#include "core/U_Actions.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TQvClient;

namespace fax {

class TFaxPages;

constexpr int KindFax = 72;

struct TFaxSendForm {
    bool Offline = false;
    QString Numbers; // the numbers field as typed, separated by ","
    int PageCount = 0;
};

struct TFaxSendCheck {
    QString Message; // empty: the send may go
    bool NumbersWrong = false;
    QStringList Numbers; // the checked numbers, each once, digits only
};

// The numbers of a typed field: entries separated by "," (also "，", ";" or blanks), each of
// digits with "-" allowed between them, and each a fixed-line or phone number. refused gets
// the entries that are not.
QStringList CheckNumbers(const QString& field, QStringList* refused = nullptr);

TFaxSendCheck CheckFaxSend(const TFaxSendForm& form);

// The upload name: the time as "yyyyMMddhhmmss", "C", the account and ".tif".
QString UploadName(const QDateTime& now, const QString& account);
// The description sent: the typed text trimmed, or the time and "发送的传真".
QString Description(const QString& typed, const QDateTime& now);
// The block "[网络传真]" with the upload name, the page count and the description, CR LF
// after every line.
QString FaxBlock(const QString& uploadName, int pages, const QString& description);

// The job with the TIFF it uploads; the folder holding the TIFF is removed with the job.
class TFaxJob : public TQvMassSendActionExtend {
public:
    explicit TFaxJob(TQvClient* client);
    const QTemporaryDir& Folder() const { return m_folder; }

private:
    QTemporaryDir m_folder;
};

// The job of a checked send: the pages written as one TIFF file under the upload name, one
// element to the checked numbers with the block in Base64 (76 characters a line). nullptr
// with an error text when the TIFF cannot be written.
std::unique_ptr<TFaxJob> BuildFaxJob(TQvClient* client, const TFaxSendCheck& check, const TFaxPages& pages,
                                     const QString& account, const QString& description, const QDateTime& now,
                                     QString* error = nullptr);

} // namespace fax
