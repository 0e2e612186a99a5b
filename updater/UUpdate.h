#pragma once
// The update run: fetch the list, download the items, prepare them (unpack, back up,
// open), replace the installation's files and run the after-update tasks. One class
// serves both programs: `update` (list address from its command line, ends and restarts
// the client around the replacement) and `addin` (fixed base address, works on the
// add-in folder and leaves the client alone).
//
// Execute runs on a worker thread and reports through OnStatus/OnProgress; each report
// carries its own copy of what it tells, so the window can show it later on its thread.
//
// The working files lie in the installation's hidden folder ".update/": the working copy
// of the list ("files.ini") and, in "files/", the downloaded and unpacked files. Paths of
// the list name that folder "update\" ("update\pack.zip"); the name "update" alone is the
// update program itself. The list may name nothing inside ".update/".
#include "platform/ClientLock.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class TQvHttp;
class TUpdateList;

enum class TUpdateMode { Update, Addin };

// One status or progress report of a run.
struct TUpdateReport {
    int Step = 0;
    QString Text;
    bool Succeeded = false; // with the text "完成": every step and item of the run succeeded
    bool Ended = false;     // the run's last report ("完成", or an error that stopped it)
    QString Failure;        // what failed first in the run (empty while nothing did)
    int FailedStep = 0;     // the step it failed in
};

class TUpdater {
public:
    explicit TUpdater(TUpdateMode mode);
    ~TUpdater();

    TUpdateMode Mode() const { return m_mode; }

    QString ListUrl;     // update: address of files.ini; addin: the base address ending in "/"
    QString BackupStamp; // start time "yy-mm-dd hh:nn:ss"
    std::atomic<int> Step{0};
    QString StatusText;
    QString WorkDir;    // where the items are downloaded, set by step 1 (update) or at creation (addin), ends
                        // with '/'
    QString ProgramDir; // the installation folder, ends with '/'
    QString CurrentDir; // where "updates.txt" is looked for, ends with '/'
    int FailedCopies = 0;
    // Milliseconds to wait after the client was asked to end.
    int EndPauseMs = 1000;
    // The most one archive may unpack to.
    qint64 MaxUnpackedBytes;

    std::function<void(const TUpdateReport&)> OnStatus;
    std::function<void(const TUpdateReport&)> OnProgress;
    // Opens a file of the installation with the desktop (the shell's "open").
    std::function<void(const QString&)> OpenWithShell;
    // Ends the running client before its files are replaced.
    std::function<clientlock::QuitResult()> EndMainProgram;
    // Starts the client again after it was ended.
    std::function<bool()> StartMainProgram;
    // Ends the update program at once.
    std::function<void(int)> ExitProgram;

    // The whole run; ends with the status "完成" unless an error stops it.
    void Execute();
    // True once the run reported "完成".
    bool Finished() const { return m_finished; }
    // True when every step and item of the run succeeded.
    bool Succeeded() const { return m_finished && !m_failed; }

    int FetchList();
    int DownloadItems();
    int PrepareItems();
    int ReplaceFiles();
    int RunAfterUpdate();

    // The backup archive of this run (the start time with ':' written as '-').
    QString BackupArchive() const;
    // The list address of this run.
    QString ListAddress() const;
    // The folder archives are unpacked into (the list's "update\"), ends with '/'.
    QString UnpackDir() const;
    // The file a Dst of the list names; empty when the list may not name it.
    QString TargetPath(const QString& dst) const;

private:
    void report(const QString& text);
    TUpdateReport current() const;
    void progress(const QString& text);
    void fail(const QString& text);
    void failFetch(const QString& text);
    QString listPath() const;
    QString itemAddress(const QString& src) const;
    bool downloadItem(const QString& address, const QString& local, const QString& sha256);
    bool unpackArchive(const QString& archive);
    bool backupFile(const QString& target);
    bool checkSource(const QString& source, const QString& sha256) const;

    TUpdateMode m_mode;
    // The list of this run as step 2 read and checked it; later steps use only this copy.
    std::unique_ptr<TUpdateList> m_list;
    bool m_finished = false;
    bool m_failed = false;
    bool m_stopped = false; // an error ended the run before "完成"
    QString m_failure;
    int m_failedStep = 0;
};

// Writes `source` over `target` through a temporary file beside the target and a rename,
// so that the target is either the old or the new file. The new file's mode is 0755 when
// the source or the old target is executable by its owner, else 0644.
bool ReplaceFile(const QString& source, const QString& target, QString* error = nullptr);
