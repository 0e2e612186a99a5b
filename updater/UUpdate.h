#pragma once
// The update run: fetch the list, download the items, prepare them (unpack, back up,
// open), replace the installation's files and run the after-update tasks. One class
// serves both programs: `update` (list address from its command line, ends and restarts
// the client around the replacement) and `addin` (fixed base address, works on the
// add-in folder and leaves the client alone).
//
// Execute runs on a worker thread and reports through OnStatus/OnProgress, which the
// window hands to the main thread.
#include "platform/ClientLock.h"

#include <QString>
#include <atomic>
#include <functional>

class TQvHttp;
class TUpdateList;

enum class TUpdateMode { Update, Addin };

class TUpdater {
public:
    explicit TUpdater(TUpdateMode mode);

    TUpdateMode Mode() const { return m_mode; }

    QString ListUrl;     // update: address of files.ini; addin: the base address ending in "/"
    QString BackupStamp; // start time "yy-mm-dd hh:nn:ss"
    std::atomic<int> Step{0};
    QString StatusText;
    QString WorkDir;    // set by step 1 (update) or at creation (addin), ends with '/'
    QString ProgramDir; // the installation folder, ends with '/'
    QString CurrentDir; // where "updates.txt" is looked for, ends with '/'
    int FailedCopies = 0;
    // Milliseconds to wait after the client was asked to end.
    int EndPauseMs = 1000;

    std::function<void()> OnStatus;
    std::function<void()> OnProgress;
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

private:
    void report(const QString& text);
    void progress(const QString& text);
    void fail(const QString& text);
    QString listPath() const;
    QString itemAddress(const QString& src) const;
    bool downloadItem(const QString& address, const QString& local, const QString& sha256);
    bool unpackArchive(const QString& archive);
    bool backupFile(const QString& target);
    bool checkSource(const QString& source, const QString& sha256) const;

    TUpdateMode m_mode;
    bool m_finished = false;
    bool m_failed = false;
};

// Writes `source` over `target` through a temporary file beside the target and a rename,
// so that the target is either the old or the new file. The target keeps its mode; a new
// target gets the source's.
bool ReplaceFile(const QString& source, const QString& target, QString* error = nullptr);
