#pragma once
// Offline files: a file for a colleague who is not online is left on an FTP store, packed
// as one zlib stream, under a name that only the two chat partners can work out; the
// colleague's window downloads and unpacks it later.
//
// Settings: a section [OfflineFile] of config/Im.ini may give Host, Port, User and
// Password; without a Host there, the enciphered file Addins/offlinesendfile is read (the
// four lines host, port, user, password, RC4 under the offline-file key and Base64). The
// key itself is the setting [OfflineFile] Key (default below); it also forms the remote
// names, so both partners must use the same one. Passwords are never logged.
//
// The transfers here are blocking and run on a worker thread: packing and unpacking are
// streamed (no file is held in memory whole), progress and status go out through
// callbacks on that thread, and a shared flag cancels at the next progress step.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
struct z_stream_s;

namespace offline {

// The offline-file key of a fresh installation: 8 lower-case letters.
inline constexpr char DefaultKey[] = "tvmofile";
// Largest unpacked size of a downloaded file.
inline constexpr qint64 MaxUnpackedSize = qint64(4) << 30;
// Seconds allowed for the connection and login.
inline constexpr int ConnectTimeoutMs = 2000;

struct TFtpSettings {
    QString Host;
    int Port = 21;
    QString User;
    QString Password;
    bool IsValid() const { return !Host.trimmed().isEmpty() && Port > 0 && Port < 65536; }
};

// The key of the names and of the settings file ([OfflineFile] Key of config/Im.ini).
QByteArray OfflineKey();
// The FTP settings, or nothing when offline files are off.
std::optional<TFtpSettings> ReadSettings();
// Offline files are on when settings exist.
inline bool OfflineFilesOn()
{
    return ReadSettings().has_value();
}

// The contents of a settings file and back (Base64 of RC4 over the four lines).
std::optional<TFtpSettings> ParseSettingsFile(const QByteArray& fileBytes, const QByteArray& key);
QByteArray MakeSettingsFile(const TFtpSettings& settings, const QByteArray& key);

// The part of a path or link text after its last "\", "/" or ":".
QString FileNameOf(const QString& path);
// A name offered for saving reduced to one checked component: no separators, no "." or
// "..", no control characters; empty when nothing usable is left.
QString SafeLocalName(const QString& name);
// The remote name of prefix + "_" + file name: Base64 (one line) of its RC4 ciphertext,
// without "/"; names longer than 200 characters keep their first 200.
QString RemoteName(const QString& prefix, const QString& fileName, const QByteArray& key);

// Unpacks one zlib stream fed in pieces into out, never writing more than cap bytes.
class TUnpacker {
public:
    TUnpacker(QIODevice* out, qint64 cap);
    ~TUnpacker();
    TUnpacker(TUnpacker&& other) noexcept;
    // False once the stream is damaged, goes past the cap, or has bytes after its end.
    bool Feed(const char* data, qint64 size);
    // The whole stream arrived intact.
    bool Finished() const { return m_ok && m_end; }
    qint64 Written() const { return m_written; }

private:
    std::unique_ptr<z_stream_s> m_zs;
    QIODevice* m_out;
    qint64 m_cap;
    qint64 m_written = 0;
    bool m_init = false;
    bool m_ok = false;
    bool m_end = false;
};

enum class TOutcome { Done, ConnectFailed, Failed, Missing, Cancelled };

struct TResult {
    TOutcome Outcome = TOutcome::Done;
    QString Status; // the text the panel shows (empty for Done and Cancelled)
};

struct TEvents {
    std::function<void(const QString& status)> Status;
    std::function<void(qint64 done, qint64 total)> Progress;
    // A line of the list is finished and leaves it.
    std::function<void(const QString& line)> LineDone;
};

struct TJob {
    TFtpSettings Ftp;
    QStringList Lines; // paths to send or names to receive, worked from the last
    QString NamePrefix;
    QByteArray Key = DefaultKey;
    QString TargetFile; // receiving
    qint64 MaxUnpacked = MaxUnpackedSize;
    const std::atomic<bool>* Cancelled = nullptr;
};

// Upload: connect (2000 ms), then each path from the last line to the first, packed on the
// fly and stored under its remote name (an existing file is replaced).
TResult RunSend(const TJob& job, const TEvents& events);
// Download: connect, then each name from the last line to the first into TargetFile,
// unpacked on the fly into a temporary file (never past MaxUnpacked bytes) that replaces
// TargetFile only when it is whole; a missing remote file leaves TargetFile as it was.
TResult RunReceive(const TJob& job, const TEvents& events);

} // namespace offline
