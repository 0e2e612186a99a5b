#pragma once
// HTTP(S) downloads (the update program's files, the printer package), over libcurl with
// the proxy of the environment. A download succeeds only on a 2xx status with the whole
// announced body; the target file appears only then (the body is written to "<file>.part"
// first, which a later download of the same file resumes when the server allows ranges).
#include <QString>
#include <functional>

class TQvHttp {
public:
    QString Host;     // used only when Url holds no "http://" or "https://"
    QString Port;     // likewise
    QString FileName; // local file to write (created or replaced)
    QString Url;      // full address, or the path part when it holds no scheme
    // Called while data arrives (see Download for when).
    std::function<void(TQvHttp&)> OnProgress;
    // Asked about once a second while the download runs (from its thread): true ends it,
    // and Download fails.
    std::function<bool()> Cancelled;
    QString ReceivedText;     // Received in decimal, set before each progress call
    qint64 Received = 0;      // bytes of the file so far
    qint64 ContentLength = 0; // size of the whole file, 0 when the response gives none
    int Percent = 0;          // the last percentage reported
    QString ErrorText;        // empty after a successful download

    // The address Download fetches.
    QString Address() const;
    // Fetches the address into FileName. Without a known length the progress event
    // fires after every block (and once more at the end); with one it fires each time
    // the percentage grows. Returns true on success; ErrorText tells what failed.
    bool Download();
};

// Fetches an address into a file (no resume, no progress). True when the body arrived
// whole with a 2xx status; the file is then replaced, else left as it was.
bool DownloadToFile(const QString& address, const QString& fileName, QString* error = nullptr);

// Lower-case hex SHA-256 of a file, empty when it cannot be read.
QString FileSha256(const QString& path);
