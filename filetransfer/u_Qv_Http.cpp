#include "filetransfer/u_Qv_Http.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace {

constexpr long ConnectTimeoutSeconds = 30;
// A transfer that moves less than this many bytes in LowSpeedSeconds is given up.
constexpr long LowSpeedBytes = 1;
// With a limit of 1 byte over 60 seconds, curl gives up only when the transfer stalls completely
// for a minute. It then fails with CURLE_OPERATION_TIMEDOUT, which fetch keeps as a resumable
// part.
constexpr long LowSpeedSeconds = 60;

void globalInit()
{
    // call_once makes curl_global_init run exactly once, even when downloads start on several
    // threads, and always before the first easy handle.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isSuccess(long status)
{
    return status >= 200 && status < 300;
}

QString partName(const QString& fileName)
{
    return fileName + QStringLiteral(".part");
}

// One transfer into a part file; `resume` continues an existing part when the server
// answers a range request with 206.
struct Transfer {
    CURL* curl = nullptr;
    QFile file;
    qint64 offset = 0;    // bytes of the part file kept from an earlier attempt
    qint64 received = 0;  // bytes of this response written
    bool started = false; // the first body byte of this response was seen
    bool writeFailed = false;
    std::function<void(qint64 total, qint64 length)> progress;
    std::function<bool()> cancelled;

    // Called by curl about once a second, also while nothing arrives: non-zero ends the transfer.
    static int check(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // check is installed only when cancelled is set, so the null test guards direct calls
        // only.
        const auto* t = static_cast<const Transfer*>(user);
        return t->cancelled && t->cancelled() ? 1 : 0;
    }

    static size_t write(char* data, size_t size, size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        // The status is read at the first body byte because only then is it known whether a resume
        // request got 206. For example, with a 1000-byte part and a 200 answer, the part is
        // truncated and written from 0.
        if (!t->started) {
            t->started = true;
            long status = 0;
            curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
            if (t->offset > 0 && status != 206) {
                // The server sent the whole file: start the part over.
                t->offset = 0;
                if (!t->file.resize(0) || !t->file.seek(0)) {
                    t->writeFailed = true;
                    // Returning fewer bytes than given makes curl abort with a write error.
                    // writeFailed records that the fault was local.
                    return 0;
                }
            }
        }
        if (t->file.write(data, static_cast<qint64>(bytes)) != static_cast<qint64>(bytes)) {
            t->writeFailed = true;
            return 0;
        }
        t->received += static_cast<qint64>(bytes);
        if (t->progress)
            t->progress(t->offset + t->received, t->contentLength());
        return bytes;
    }

    qint64 contentLength() const
    {
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // For a 206 answer, curl's length counts only the remaining bytes, so the kept offset is
        // added. With a 1000-byte part and Content-Length 500 the result is 1500. An unknown or
        // zero length gives 0.
        return length > 0 ? offset + static_cast<qint64>(length) : 0;
    }
};

enum class Outcome { Done, CannotOpen, Incomplete, WriteFailed };

// Runs one GET into the part file of fileName; on success the part becomes the file.
Outcome fetch(const QString& address, const QString& fileName, bool resume,
              const std::function<void(qint64, qint64)>& progress, qint64* length,
              const std::function<bool()>& cancelled = {})
{
    globalInit();
    const QString part = partName(fileName);
    Transfer t;
    t.progress = progress;
    t.cancelled = cancelled;
    t.file.setFileName(part);
    // A fresh download throws away any old part, so stale bytes are never continued.
    if (!resume)
        QFile::remove(part);
    if (!t.file.open(QIODevice::ReadWrite))
        return Outcome::WriteFailed;
    // Resuming continues from the part's current size, and the seek puts new bytes after it.
    t.offset = resume ? t.file.size() : 0;
    if (!t.file.seek(t.offset))
        return Outcome::WriteFailed;

    t.curl = curl_easy_init();
    if (!t.curl)
        return Outcome::CannotOpen;
    // TolerantMode percent-encodes characters such as spaces instead of rejecting the address.
    const QByteArray url = QUrl(address, QUrl::TolerantMode).toEncoded();
    curl_easy_setopt(t.curl, CURLOPT_URL, url.constData());
    // Both the first request and every redirect are limited to http and https.
    curl_easy_setopt(t.curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(t.curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(t.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(t.curl, CURLOPT_MAXREDIRS, 5L);
    // FAILONERROR makes a 4xx or 5xx status fail the transfer before any error page reaches the
    // part file.
    curl_easy_setopt(t.curl, CURLOPT_FAILONERROR, 1L);
    // NOSIGNAL keeps curl's timeouts from using signals, which is required when transfers run off
    // the main thread.
    curl_easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_LIMIT, LowSpeedBytes);
    curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_TIME, LowSpeedSeconds);
    curl_easy_setopt(t.curl, CURLOPT_USERAGENT, "IE");
    curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
    if (t.offset > 0)
        curl_easy_setopt(t.curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(t.offset));
    if (t.cancelled) {
        curl_easy_setopt(t.curl, CURLOPT_XFERINFOFUNCTION, &Transfer::check);
        curl_easy_setopt(t.curl, CURLOPT_XFERINFODATA, &t);
        // Progress callbacks are off by default in curl; clearing NOPROGRESS is what makes check
        // run.
        curl_easy_setopt(t.curl, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(t.curl);
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    // The length is read before curl_easy_cleanup, because curl_easy_getinfo needs a live handle.
    const qint64 total = t.contentLength();
    curl_easy_cleanup(t.curl);
    t.curl = nullptr;
    if (length)
        *length = total;
    // Flushing before taking the size makes buffered bytes count in the comparison with total.
    const bool flushed = t.file.flush();
    const qint64 size = t.file.size();
    t.file.close();

    if (t.writeFailed || !flushed) {
        QFile::remove(part);
        return Outcome::WriteFailed;
    }
    // A refused range removes the part. Download sees the part gone after Incomplete and retries
    // once without resume.
    if (code == CURLE_RANGE_ERROR || status == 416) {
        // The part cannot be continued; the next attempt starts over.
        QFile::remove(part);
        return Outcome::Incomplete;
    }
    if (code != CURLE_OK || !isSuccess(status)) {
        // A body cut short by a 2xx response is kept to be resumed; anything else goes.
        const bool resumable =
            isSuccess(status) && (code == CURLE_PARTIAL_FILE || code == CURLE_OPERATION_TIMEDOUT ||
                                  code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING);
        if (!resumable)
            QFile::remove(part);
        return resumable ? Outcome::Incomplete : Outcome::CannotOpen;
    }
    // A known length that the part does not match, for example 1400 of 1500 bytes, discards the
    // part, so the target file never holds a short body.
    if (total > 0 && size != total) {
        QFile::remove(part);
        return Outcome::Incomplete;
    }
    // QFile::rename does not overwrite, so the old target is removed first.
    QFile::remove(fileName);
    if (!QFile::rename(part, fileName)) {
        QFile::remove(part);
        return Outcome::WriteFailed;
    }
    return Outcome::Done;
}

QString errorFor(Outcome outcome, const QString& address, const QString& fileName)
{
    switch (outcome) {
    case Outcome::Done:
        return {};
    case Outcome::CannotOpen:
        // Open and Incomplete failures name the address; a write failure names the local file.
        return QStringLiteral("访问失败:") + address;
    case Outcome::Incomplete:
        return QStringLiteral("下载不完整:") + address;
    case Outcome::WriteFailed:
        break;
    }
    return QStringLiteral("写入文件失败:") + fileName;
}

} // namespace

QString TQvHttp::Address() const
{
    if (Url.contains(QStringLiteral("http://")) || Url.contains(QStringLiteral("https://")))
        return Url;
    return QStringLiteral("http://%1:%2/%3").arg(Host, Port, Url);
}

bool TQvHttp::Download()
{
    ErrorText.clear();
    Received = 0;
    ContentLength = 0;
    const QString address = Address();
    // report is fetch's progress sink. It mirrors the counts into the members before OnProgress
    // sees them.
    auto report = [this](qint64 total, qint64 length) {
        Received = total;
        ContentLength = length;
        if (!OnProgress)
            return;
        ReceivedText = QString::number(Received);
        if (ContentLength <= 0) {
            OnProgress(*this);
            return;
        }
        // Percent is not reset here, so a second Download on the same object reports only above
        // the previous maximum. For example, 750 of 1500 bytes gives 50, reported only if Percent
        // was below 50.
        const int percent = static_cast<int>(Received * 100 / ContentLength);
        if (percent > Percent) {
            Percent = percent;
            OnProgress(*this);
        }
    };
    // A part left by an earlier failed attempt is continued.
    const bool resume = QFileInfo::exists(partName(FileName));
    Outcome outcome = fetch(address, FileName, resume, report, &ContentLength, Cancelled);
    // The retry is skipped after cancellation, so a cancelled download is not restarted.
    if (resume && outcome == Outcome::Incomplete && !QFileInfo::exists(partName(FileName)) &&
        !(Cancelled && Cancelled()))
        outcome = fetch(address, FileName, false, report, &ContentLength, Cancelled); // the range was refused
    // With a known length the last percentage already fired inside report, so the extra event is
    // only for unknown lengths.
    if (outcome == Outcome::Done && ContentLength <= 0 && OnProgress) {
        // The last read, which found the end of the body.
        ReceivedText = QString::number(Received);
        OnProgress(*this);
    }
    ErrorText = errorFor(outcome, address, FileName);
    return outcome == Outcome::Done;
}

bool DownloadToFile(const QString& address, const QString& fileName, QString* error)
{
    const Outcome outcome = fetch(address, fileName, false, {}, nullptr);
    // On failure, a part kept as resumable by fetch is removed as well, because this function
    // never resumes.
    if (outcome != Outcome::Done)
        QFile::remove(partName(fileName));
    if (error)
        *error = errorFor(outcome, address, fileName);
    return outcome == Outcome::Done;
}

QString FileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the whole file and returns false on a read error, which then gives an empty
    // result as for an unopenable file.
    if (!hash.addData(&file))
        return {};
    // toHex yields lower-case digits.
    return QString::fromLatin1(hash.result().toHex());
}
