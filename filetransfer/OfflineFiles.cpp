/*
 * Moves files to and from an FTP store through libcurl, deflating each file while libcurl reads it
 * and inflating each download straight into a TReceiveFile's temporary file. FtpSession wraps one
 * easy handle that keeps the logged-in connection across requests: Connect comes first, then per
 * line either Upload, or Size followed by Download, and every request passes through reset, which
 * sets the URL, login, timeouts and the cancel hook again. RunSend and RunReceive take the job's
 * last non-blank line each time, remove it when done and report it through LineDone, and stop at
 * the first failure. The settings come from the INI section or from an enciphered file.
 */
#include "filetransfer/OfflineFiles.h"

#include "core/GlobalParameter.h"
#include "core/QvCodec.h"
#include "core/UEncrypt.h"
#include "core/WriteLog.h"
#include "filetransfer/ReceiveFile.h"
#include "filetransfer/ULibFun.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>
#include <zlib.h>

namespace offline {

namespace {

// The section of the global config that holds the settings and the Key.
const QString Section = QStringLiteral("OfflineFile");
constexpr int MaxRemoteNameLength = 200;
// Used twice: the file chunk that DeflateSource reads and the output buffer of TUnpacker::Feed.
constexpr qint64 ChunkSize = 64 * 1024;

// curl_global_init must run once before any easy handle is made; call_once keeps two workers that
// start sessions at the same time down to a single call.
void ensureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void emitStatus(const TEvents& events, const QString& text)
{
    if (events.Status)
        events.Status(text);
}

// A job without a flag is never cancelled.
bool cancelled(const TJob& job)
{
    return job.Cancelled && job.Cancelled->load();
}

// Packs a file while libcurl reads it: deflate (level 1) over chunks of the file.
struct DeflateSource {
    QFile file;
    z_stream zs{};
    bool zInit = false;
    bool inputEnd = false;
    bool streamEnd = false;
    bool failed = false;
    // Counts source bytes read so far, so progress reports file bytes against total (the size at
    // open), not compressed bytes sent.
    qint64 consumed = 0;
    qint64 total = 0;
    // Holds the current chunk: deflate reads it through next_in across calls, so it must live in
    // the struct.
    QByteArray in;
    // Both pointers are set by the caller before the upload; the callbacks dereference them
    // unchecked.
    const TJob* job = nullptr;
    const TEvents* events = nullptr;

    ~DeflateSource()
    {
        if (zInit)
            deflateEnd(&zs);
    }
    // False for a path that is not a regular file, cannot be opened, or when zlib cannot start.
    bool open(const QString& path)
    {
        file.setFileName(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            return false;
        total = file.size();
        zInit = deflateInit(&zs, Z_BEST_SPEED) == Z_OK;
        return zInit;
    }
    // Fills libcurl's buffer until it is full or the stream has ended, reading a new chunk
    // whenever zlib has used up the last one; an empty read without error marks the input end, so
    // Z_FINISH then flushes the rest and the trailer. Returning 0 after streamEnd tells libcurl
    // the upload is complete.
    size_t read(char* buffer, size_t size)
    {
        if (streamEnd)
            return 0;
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = uInt(size);
        while (zs.avail_out > 0 && !streamEnd) {
            if (zs.avail_in == 0 && !inputEnd) {
                in = file.read(ChunkSize);
                if (in.isEmpty()) {
                    // An empty read is either end of file or an error; an error aborts the upload
                    // with failed set, and RunSend reports it.
                    if (file.error() != QFileDevice::NoError) {
                        failed = true;
                        return CURL_READFUNC_ABORT;
                    }
                    inputEnd = true;
                }
                consumed += in.size();
                zs.next_in = reinterpret_cast<Bytef*>(in.data());
                zs.avail_in = uInt(in.size());
                if (events->Progress)
                    events->Progress(consumed, total);
            }
            const int rc = deflate(&zs, inputEnd ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress in this pass; the loop then refills input or
            // stops once the output is full.
            if (rc == Z_STREAM_END)
                streamEnd = true;
            else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                failed = true;
                return CURL_READFUNC_ABORT;
            }
        }
        // Compressed bytes placed in this call.
        return size - zs.avail_out;
    }
    static size_t callback(char* buffer, size_t size, size_t count, void* self)
    {
        auto* source = static_cast<DeflateSource*>(self);
        // Cancel is checked on every buffer fill, besides onProgress.
        if (cancelled(*source->job))
            return CURL_READFUNC_ABORT;
        return source->read(buffer, size * count);
    }
};

// libcurl's writer of a download: unpacks into the target file.
struct InflateSink {
    TUnpacker unpacker;
    bool failed = false;
    // Compressed bytes received; total is the remote size from Size, so the two are in the same
    // unit.
    qint64 received = 0;
    qint64 total = 0;
    const TJob* job = nullptr;
    const TEvents* events = nullptr;

    static size_t callback(char* data, size_t size, size_t count, void* self)
    {
        auto* sink = static_cast<InflateSink*>(self);
        // Returning a count other than the one given makes libcurl end with CURLE_WRITE_ERROR;
        // RunReceive checks cancel before looking at failed.
        if (cancelled(*sink->job) || !sink->unpacker.Feed(data, qint64(size * count))) {
            sink->failed = true;
            return 0; // makes libcurl stop with a write error
        }
        sink->received += qint64(size * count);
        if (sink->events->Progress)
            sink->events->Progress(sink->received, sink->total);
        return size * count;
    }
};

// Writer of requests that carry no file (libcurl would print their header lines).
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Nonzero aborts the transfer; libcurl calls this periodically even while no data flows, so a
// stalled transfer still sees the cancel.
int onProgress(void* job, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return cancelled(*static_cast<const TJob*>(job)) ? 1 : 0;
}

// One FTP session: the easy handle keeps the logged-in connection between requests.
class FtpSession {
public:
    explicit FtpSession(const TJob& job) : m_job(job)
    {
        ensureCurl();
        m_curl = curl_easy_init();
    }
    ~FtpSession()
    {
        if (m_curl)
            curl_easy_cleanup(m_curl);
    }
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // A request with no body on the root path just logs in; the handle keeps that connection for
    // the later requests.
    bool Connect()
    {
        if (!m_curl)
            return false;
        reset(QString());
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
        return perform("connect") == CURLE_OK;
    }
    CURLcode Upload(const QString& remote, DeflateSource& source)
    {
        reset(remote);
        curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &DeflateSource::callback);
        curl_easy_setopt(m_curl, CURLOPT_READDATA, &source);
        return perform("upload");
    }
    // The remote file's size; -1 when it cannot be had.
    qint64 Size(const QString& remote)
    {
        reset(remote);
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
        if (perform("size") != CURLE_OK)
            return -1;
        curl_off_t length = -1;
        if (curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            return -1;
        return qint64(length);
    }
    CURLcode Download(const QString& remote, InflateSink& sink)
    {
        // The sink is set after reset, which installs discard as the writer.
        reset(remote);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &InflateSink::callback);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &sink);
        return perform("download");
    }

private:
    void reset(const QString& remote)
    {
        // Every option is cleared, so each one a request needs must be set here every time.
        curl_easy_reset(m_curl); // keeps the open connection
        const TFtpSettings& ftp = m_job.Ftp;
        QString host = ftp.Host.trimmed();
        // An IPv6 literal is bracketed so the port's colon stays distinct: "fe80::1" becomes
        // "[fe80::1]".
        if (host.contains(u':') && !host.startsWith(u'['))
            host = u'[' + host + u']';
        // The remote name is percent-encoded whole, so Base64's "+" and "=" become %2B and %3D.
        const QByteArray url = "ftp://" + QUrl::toPercentEncoding(host, "[]:") + ':' +
                               QByteArray::number(ftp.Port) + '/' + QUrl::toPercentEncoding(remote);
        curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
        m_user = ftp.User.toUtf8();
        m_password = ftp.Password.toUtf8();
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_password.constData());
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectTimeoutMs));
        curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 30L);
        // A stalled transfer ends: less than one byte a second for a minute.
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 60L);
        // TLS is tried and the session continues in plain text when the server refuses it.
        curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        // Keeps libcurl's timeouts from using signals, which a worker thread needs.
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        // Turns on the xferinfo callback that carries the cancel check.
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        // Connect and Size have no writer of their own; Download replaces this one.
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, const_cast<TJob*>(&m_job));
        curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    }
    // Failures are logged with the step name and libcurl's text only, and not when the job was
    // cancelled.
    CURLcode perform(const char* what)
    {
        const CURLcode rc = curl_easy_perform(m_curl);
        if (rc != CURLE_OK && !cancelled(m_job))
            AppLog().Add(QStringLiteral("offline file %1 failed: %2")
                             .arg(QLatin1String(what), QString::fromUtf8(curl_easy_strerror(rc))));
        return rc;
    }

    // Held by reference: the job must outlive the session.
    const TJob& m_job;
    CURL* m_curl = nullptr;
    QByteArray m_user;
    QByteArray m_password;
};

// The index of the last line that is not blank, or -1.
int lastLine(const QStringList& lines)
{
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (!lines[i].trimmed().isEmpty())
            return i;
    return -1;
}

} // namespace

TUnpacker::TUnpacker(QIODevice* out, qint64 cap) : m_out(out), m_cap(cap)
{
    // make_unique value-initialises the z_stream, so zalloc, zfree and opaque are null as
    // inflateInit expects; when init fails, m_ok stays false and every Feed returns false.
    m_zs = std::make_unique<z_stream>();
    m_init = m_ok = inflateInit(m_zs.get()) == Z_OK;
}

// A moved-from unpacker has a null m_zs, so its destructor skips inflateEnd.
TUnpacker::TUnpacker(TUnpacker&& other) noexcept = default;

TUnpacker::~TUnpacker()
{
    if (m_zs && m_init)
        inflateEnd(m_zs.get());
}

// Inflates into a 64 KiB buffer and writes each piece; once m_ok is false, every later call
// returns false at once.
bool TUnpacker::Feed(const char* data, qint64 size)
{
    if (!m_ok)
        return false;
    // After the end of the stream, any further non-empty data fails the unpacker for good.
    if (m_end) // bytes after the end of the stream are not ours
        return m_ok = size == 0;
    z_stream& zs = *m_zs;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs.avail_in = uInt(size);
    std::vector<char> out(ChunkSize);
    while (zs.avail_in > 0 && !m_end) {
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = uInt(out.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            return m_ok = false;
        const qint64 produced = qint64(out.size()) - zs.avail_out;
        m_written += produced;
        // The cap is checked before the piece is written: cap 100 with 90 written and a 20-byte
        // piece gives 110, so it fails and those 20 bytes never reach the device.
        if (m_written > m_cap || (produced > 0 && m_out->write(out.data(), produced) != produced))
            return m_ok = false;
        if (rc == Z_STREAM_END)
            m_end = true;
        else if (rc == Z_BUF_ERROR && produced == 0)
            break;
    }
    return true;
}

// The Key setting, or DefaultKey when there is no config path or the setting is empty.
QByteArray OfflineKey()
{
    if (AppPaths().GlobalConfigPath.isEmpty())
        return DefaultKey;
    const QString key = TIniFile(AppPaths().GlobalConfigPath).ReadString(Section, QStringLiteral("Key"));
    return key.isEmpty() ? QByteArray(DefaultKey) : key.toUtf8();
}

// A Host in the INI whose settings fail IsValid falls through to the file as if none were given;
// at most 64 KiB of the file is read.
std::optional<TFtpSettings> ReadSettings()
{
    if (!AppPaths().GlobalConfigPath.isEmpty()) {
        const TIniFile ini(AppPaths().GlobalConfigPath);
        TFtpSettings s;
        s.Host = ini.ReadString(Section, QStringLiteral("Host")).trimmed();
        if (!s.Host.isEmpty()) {
            s.Port = ini.ReadInteger(Section, QStringLiteral("Port"), 21);
            s.User = ini.ReadString(Section, QStringLiteral("User"));
            s.Password = ini.ReadString(Section, QStringLiteral("Password"));
            if (s.IsValid())
                return s;
        }
    }
    if (AppPaths().AddinsDir.isEmpty())
        return std::nullopt;
    QFile file(programfolder::Resolve(AppPaths().AddinsDir + QStringLiteral("offlinesendfile")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ParseSettingsFile(file.read(64 * 1024), OfflineKey());
}

// RC4 is its own inverse, so the same Apply serves MakeSettingsFile and this; lines split on CRLF
// or LF, lines past the fourth are ignored, the host is trimmed but user and password kept as they
// stand, and the port must parse and lie in 1..65535.
std::optional<TFtpSettings> ParseSettingsFile(const QByteArray& fileBytes, const QByteArray& key)
{
    QByteArray data = qvcodec::Base64Decode(fileBytes);
    TRC4::Apply(key, data);
    const QStringList lines = gbk::decode(data).split(QRegularExpression(QStringLiteral("\r?\n")));
    if (lines.size() < 4)
        return std::nullopt;
    TFtpSettings s;
    s.Host = lines[0].trimmed();
    bool ok = false;
    s.Port = lines[1].trimmed().toInt(&ok);
    s.User = lines[2];
    s.Password = lines[3];
    if (!ok || !s.IsValid())
        return std::nullopt;
    return s;
}

// Lines are joined by CRLF with no trailing break, so parsing gives exactly four.
QByteArray MakeSettingsFile(const TFtpSettings& settings, const QByteArray& key)
{
    QByteArray text =
        gbk::encode(settings.Host + QStringLiteral("\r\n") + QString::number(settings.Port) +
                    QStringLiteral("\r\n") + settings.User + QStringLiteral("\r\n") + settings.Password);
    TRC4::Apply(key, text);
    return qvcodec::Base64Encode(text);
}

QString FileNameOf(const QString& path)
{
    // With no separator the cut is -1 and the whole text is returned; "C:\a\b.txt" gives "b.txt",
    // "C:x" gives "x".
    const qsizetype cut = std::max({path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'), path.lastIndexOf(u':')});
    return path.mid(cut + 1);
}

QString SafeLocalName(const QString& name)
{
    // Trimmed before and after taking the last component; IsSafeName decides what stays.
    const QString last = FileNameOf(name.trimmed()).trimmed();
    return transfer::IsSafeName(last) ? last : QString();
}

// Sender and receiver derive the same name from the same prefix, file name and key; "/" is dropped
// because it would split the FTP path.
QString RemoteName(const QString& prefix, const QString& fileName, const QByteArray& key)
{
    QByteArray data = gbk::encode(prefix + u'_' + fileName);
    TRC4::Apply(key, data);
    QString name = QString::fromLatin1(data.toBase64());
    name.remove(u'/');
    return name.left(MaxRemoteNameLength);
}

// A failed connect after a cancel reports Cancelled, not ConnectFailed.
TResult RunSend(const TJob& job, const TEvents& events)
{
    FtpSession ftp(job);
    if (!ftp.Connect()) {
        if (cancelled(job))
            return {TOutcome::Cancelled, {}};
        return {TOutcome::ConnectFailed, QStringLiteral("连接失败，离线文件未能发送")};
    }
    QStringList lines = job.Lines;
    for (int i = lastLine(lines); i >= 0; i = lastLine(lines)) {
        const QString path = lines[i].trimmed();
        const QString name = FileNameOf(path);
        emitStatus(events, QStringLiteral("正在发送离线文件") + name);
        DeflateSource source;
        source.job = &job;
        source.events = &events;
        const bool opened = source.open(path);
        const CURLcode rc =
            opened ? ftp.Upload(RemoteName(job.NamePrefix, name, job.Key), source) : CURLE_READ_ERROR;
        if (cancelled(job))
            return {TOutcome::Cancelled, {}};
        // streamEnd is required too, so an upload that stopped before the whole deflate stream was
        // read counts as failed.
        if (rc != CURLE_OK || source.failed || !source.streamEnd)
            return {TOutcome::Failed, name + QStringLiteral("发送失败")};
        // Resets the bar between files.
        if (events.Progress)
            events.Progress(0, source.total);
        const QString done = lines.takeAt(i);
        if (events.LineDone)
            events.LineDone(done);
    }
    return {};
}

// A zero or unknown remote size counts as Missing, before the target is touched.
TResult RunReceive(const TJob& job, const TEvents& events)
{
    FtpSession ftp(job);
    if (!ftp.Connect()) {
        if (cancelled(job))
            return {TOutcome::Cancelled, {}};
        return {TOutcome::ConnectFailed, QStringLiteral("连接失败，离线文件未能下载")};
    }
    QStringList lines = job.Lines;
    for (int i = lastLine(lines); i >= 0; i = lastLine(lines)) {
        const QString line = lines[i].trimmed();
        const QString name = FileNameOf(line);
        const QString failed = name + QStringLiteral("接收失败或已删除，请向发送者索取");
        emitStatus(events, QStringLiteral("正在接收离线文件") + name);
        const QString remote = RemoteName(job.NamePrefix, name, job.Key);
        const qint64 size = ftp.Size(remote);
        if (cancelled(job))
            return {TOutcome::Cancelled, {}};
        if (size < 1) // the chosen target is left as it was
            return {TOutcome::Missing, QStringLiteral("文件不存在或已删除，请向发送者索取")};
        // Unpacked into a temporary file that replaces the target only when it is whole.
        transfer::TReceiveFile target(job.TargetFile);
        if (!target.Open())
            return {TOutcome::Failed, failed};
        // Unpacked bytes go straight to the unbuffered device, never past MaxUnpacked.
        InflateSink sink{TUnpacker(target.Device(), job.MaxUnpacked)};
        sink.total = size;
        sink.job = &job;
        sink.events = &events;
        const CURLcode rc = ftp.Download(remote, sink);
        if (cancelled(job))
            return {TOutcome::Cancelled, {}};
        emitStatus(events, QStringLiteral("正在保存文件"));
        // Finished demands the zlib end marker, so a download cut short fails even when libcurl
        // reports success.
        if (rc != CURLE_OK || sink.failed || !sink.unpacker.Finished() || !target.Commit())
            return {TOutcome::Failed, failed}; // a partial or oversized file is not left behind
        if (events.Progress)
            events.Progress(0, size);
        const QString done = lines.takeAt(i);
        if (events.LineDone)
            events.LineDone(done);
    }
    return {};
}

} // namespace offline
