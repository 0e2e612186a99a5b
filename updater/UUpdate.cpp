/*
 * Runs an update in five steps that Execute calls in order: fetch the list, download and check its
 * items, prepare them (unpack, back up, open), replace the installation's files, and run the
 * after-update tasks. A step that returns less than 1 stops the ones after it. Every status goes
 * through report, progress or fail. fail keeps the first failure and the step it happened in, and
 * current() packs all of this into a TUpdateReport for the callbacks. Step 2 reads the list once
 * into m_list, and steps 3 to 5 work only from that copy, returning -1 when it is missing. Every
 * list path passes through SafeJoin or TargetPath so that it stays inside its folder.
 */
#include "updater/UUpdate.h"

#include "core/WriteLog.h"
#include "filetransfer/UpdateZip.h"
#include "filetransfer/u_Qv_Http.h"
#include "platform/ProgramFolder.h"
#include "platform/SafeWrite.h"
#include "updater/UpdateList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdlib>
#include <stdexcept>

namespace {

const QString ListName = QStringLiteral("files.ini");
// The updater's own folder in the installation: no shipped file has this name.
const QString WorkFolder = QStringLiteral(".update");
// What the list calls the folder of downloaded and unpacked files.
const QString ListWorkFolder = QStringLiteral("update");

// The parts of a relative path of the list, without empty and "." parts.
QStringList pathParts(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// Step and the flags start at their defaults; in add-in mode the work folder is the installation's
// "addins/" folder, fixed at creation, while update mode sets it in step 1.
TUpdater::TUpdater(TUpdateMode mode) : MaxUnpackedBytes(::MaxUnpackedBytes), m_mode(mode)
{
    ProgramDir = programfolder::Path();
    CurrentDir = QDir::currentPath() + u'/';
    if (m_mode == TUpdateMode::Addin)
        WorkDir = programfolder::Resolve(ProgramDir + QStringLiteral("addins/"));
    // The default exit uses std::_Exit, which ends the process at once without running destructors
    // or atexit handlers.
    ExitProgram = [](int code) { std::_Exit(code); };
}

TUpdater::~TUpdater() = default;

QString TUpdater::UnpackDir() const
{
    return ProgramDir + WorkFolder + QStringLiteral("/files/");
}

QString TUpdater::TargetPath(const QString& dst) const
{
    // Names inside the updater's own folder are refused whatever their case. "update\\pack.zip"
    // maps to UnpackDir() plus "pack.zip". "update" on its own has a single part, so it falls
    // through to the installation folder. An empty SafeJoin result is passed on as a refusal.
    const QStringList parts = pathParts(dst);
    if (parts.isEmpty() || sameName(parts.first(), WorkFolder))
        return {};
    if (parts.size() > 1 && sameName(parts.first(), ListWorkFolder))
        return SafeJoin(UnpackDir(), parts.mid(1).join(u'/'));
    const QString joined = SafeJoin(ProgramDir, dst);
    return joined.isEmpty() ? QString() : programfolder::Resolve(joined);
}

QString TUpdater::BackupArchive() const
{
    QString name = BackupStamp;
    // ':' is replaced with '-' so that the time stamp can stand in a file name.
    name.replace(u':', u'-');
    return ProgramDir + QStringLiteral("backup/") + name + QStringLiteral(".zip");
}

QString TUpdater::ListAddress() const
{
    return m_mode == TUpdateMode::Addin ? ListUrl + QStringLiteral("files.asp") : ListUrl;
}

TUpdateReport TUpdater::current() const
{
    // Succeeded needs the run to have reached "完成" with no fail() call; Ended is also true when an
    // exception stopped the run.
    return {Step, StatusText, m_finished && !m_failed, m_finished || m_stopped, m_failure, m_failedStep};
}

void TUpdater::report(const QString& text)
{
    // Status reports are logged; progress reports below only change the text, so the log does not
    // fill with percentages.
    StatusText = text;
    AppLog().Add(text);
    if (OnStatus)
        OnStatus(current());
}

void TUpdater::progress(const QString& text)
{
    StatusText = text;
    if (OnProgress)
        OnProgress(current());
}

void TUpdater::fail(const QString& text)
{
    m_failed = true;
    // Only the first failure and its step are kept for the window; later failures only replace the
    // shown text.
    if (m_failure.isEmpty()) {
        m_failure = text;
        m_failedStep = Step;
    }
    report(text);
}

void TUpdater::failFetch(const QString& text)
{
    // The window names the address that did not answer with the list.
    if (m_failure.isEmpty()) {
        m_failure = text + QStringLiteral("\n无法从 ") + ListAddress() + QStringLiteral(" 取得文件列表。");
        m_failedStep = Step;
    }
    fail(text);
}

QString TUpdater::listPath() const
{
    if (m_mode == TUpdateMode::Addin)
        return WorkDir + ListName;
    return ProgramDir + WorkFolder + u'/' + ListName;
}

void TUpdater::Execute()
{
    // Resets the outcome of any earlier run so that the same object can run again.
    m_finished = false;
    m_failed = false;
    m_stopped = false;
    m_failure.clear();
    m_failedStep = 0;
    try {
        report(QStringLiteral("开始"));
        using StepFn = int (TUpdater::*)();
        for (StepFn step : {&TUpdater::FetchList, &TUpdater::DownloadItems, &TUpdater::PrepareItems,
                            &TUpdater::ReplaceFiles, &TUpdater::RunAfterUpdate}) {
            // A result below 1 skips the remaining steps, but the run still ends with "完成";
            // whether it succeeded then depends only on whether fail() was called.
            if ((this->*step)() < 1)
                break;
        }
        m_finished = true;
        report(QStringLiteral("完成"));
    } catch (const std::exception& e) {
        m_failed = true;
        m_stopped = true;
        AppLog().Add(QStringLiteral("update run stopped: ") + QString::fromLocal8Bit(e.what()));
        StatusText = QString::fromLocal8Bit(e.what());
        if (m_failure.isEmpty()) {
            m_failure = StatusText;
            m_failedStep = Step;
        }
        if (OnStatus)
            OnStatus(current());
    }
}

int TUpdater::FetchList()
{
    Step = 1;
    QString error;
    if (m_mode == TUpdateMode::Addin) {
        report(QStringLiteral("准备获取版本信息"));
        // The old list is removed first so that a failed download cannot leave a stale list for
        // step 2 to read.
        QFile::remove(listPath());
        if (DownloadToFile(ListAddress(), listPath(), &error)) {
            report(QStringLiteral("获取版本信息完成."));
            return 1;
        }
        AppLog().Add(error);
        failFetch(QStringLiteral("获取版本信息失败.") + ListAddress());
        return -2;
    }
    // Removes the notes of an earlier update, because the window offers to show this file whenever
    // it exists after a run.
    QFile::remove(CurrentDir + QStringLiteral("updates.txt"));
    report(QStringLiteral("准备获取版本信息"));
    WorkDir = UnpackDir();
    if (!QDir().mkpath(WorkDir))
        throw std::runtime_error("无法创建升级目录");
    QFile::remove(listPath());
    if (DownloadToFile(ListUrl, listPath(), &error)) {
        report(QStringLiteral("获取版本信息完成."));
        return 1;
    }
    AppLog().Add(error);
    failFetch(QStringLiteral("获取版本信息失败(2)."));
    return -3;
}

QString TUpdater::itemAddress(const QString& src) const
{
    QString path = src;
    path.replace(u'\\', u'/');
    if (m_mode == TUpdateMode::Addin)
        return ListUrl + path;
    // In update mode the items lie beside the list: a list at "a/b/files.ini" and the source
    // "x\\y.dll" give "a/b/x/y.dll". With no slash in the address, lastIndexOf gives -1 and the
    // path is used alone.
    const int slash = ListUrl.lastIndexOf(u'/');
    return ListUrl.left(slash + 1) + path;
}

int TUpdater::DownloadItems()
{
    Step = 2;
    report(QStringLiteral("准备下载需要的文件"));
    m_list = std::make_unique<TUpdateList>(listPath());
    TUpdateList& list = *m_list;
    if (!list.Exists()) {
        fail(QStringLiteral("无法打开文件列表."));
        return -1;
    }
    const int count = list.Count();
    // An empty list stops the run without a failure, so it still ends as succeeded.
    if (count == 0) {
        report(QStringLiteral("没有需要更新的文件信息."));
        return -1;
    }
    // Every path of the list must stay inside its folder before anything is fetched.
    for (int i = 1; i <= count; ++i) {
        const TUpdateItem item = list.Item(i);
        const bool srcBad = !item.Src.isEmpty() && SafeJoin(WorkDir, item.Src).isEmpty();
        const bool dstBad = !item.Dst.isEmpty() && TargetPath(item.Dst).isEmpty();
        if (srcBad || dstBad) {
            const QString& path = srcBad ? item.Src : item.Dst;
            AppLog().Add(QStringLiteral("refused path in the update list: ") + path);
            fail(QStringLiteral("文件路径不允许:") + path);
            return -1;
        }
    }
    bool allFetched = true;
    // Every item is attempted even after one has failed, so the log names every failing download.
    for (int i = 1; i <= count; ++i) {
        const TUpdateItem item = list.Item(i);
        if (item.Src.isEmpty())
            continue;
        const QString local = SafeJoin(WorkDir, item.Src);
        QDir().mkpath(QFileInfo(local).path());
        QFile::remove(local);
        // Only items whose Downloaded field is 0 are fetched.
        if (item.Downloaded == 0 && !downloadItem(itemAddress(item.Src), local, item.Sha256))
            allFetched = false;
    }
    if (!allFetched)
        return -1; // nothing is replaced after a failed download
    return 2;
}

bool TUpdater::downloadItem(const QString& address, const QString& local, const QString& sha256)
{
    if (address.isEmpty())
        return true;
    const QString name = fileNameOf(local);
    report(QStringLiteral("开始下载文件 :") + name);
    TQvHttp http;
    http.Url = address;
    http.FileName = local;
    // The progress text ends in "%]" in update mode and in "]" in add-in mode.
    const QString suffix = m_mode == TUpdateMode::Addin ? QStringLiteral("]") : QStringLiteral("%]");
    http.OnProgress = [this, &name, &suffix](TQvHttp& h) {
        progress(QStringLiteral("正在下载文件:") + name + u'[' + QString::number(h.Percent) + suffix);
    };
    if (!http.Download()) {
        fail(QStringLiteral("下载时候发生错误:") + http.ErrorText);
        return false;
    }
    // A file that fails its checksum is deleted so that no later step can use it; an empty
    // checksum skips the check.
    if (!sha256.isEmpty() && FileSha256(local) != sha256) {
        QFile::remove(local);
        AppLog().Add(QStringLiteral("checksum mismatch: ") + address);
        fail(QStringLiteral("下载时候发生错误:文件校验失败 ") + name);
        return false;
    }
    report(QStringLiteral("下载成功"));
    return true;
}

int TUpdater::PrepareItems()
{
    Step = 3;
    if (!m_list)
        return -1;
    const TUpdateList& list = *m_list;
    bool prepared = true;
    for (int i = 1, count = list.Count(); i <= count; ++i) {
        const TUpdateItem item = list.Item(i);
        // Items already marked updated by an earlier run are skipped, as are items with no
        // destination.
        if (item.Updated != 0)
            continue;
        if (item.Dst.isEmpty())
            continue;
        const QString target = TargetPath(item.Dst);
        switch (item.Type) {
        case itUnpack:
            // The action is called before the && so that it runs even after an earlier item has
            // failed; prepared only records whether all of them succeeded.
            prepared = unpackArchive(target) && prepared;
            break;
        case itRegister:
            // Loading downloaded code to register it has no meaning on this system.
            AppLog().Add(QStringLiteral("library registration not applicable here: ") + target);
            report(QStringLiteral("注册组件不适用于本系统:") + fileNameOf(target));
            break;
        case itOpen:
            if (OpenWithShell)
                OpenWithShell(target);
            break;
        case itBackup:
            prepared = backupFile(target) && prepared;
            break;
        default:
            break;
        }
    }
    // Any failed unpack or backup stops the run before files are replaced.
    return prepared ? 1 : -1;
}

bool TUpdater::unpackArchive(const QString& archive)
{
    const QString name = fileNameOf(archive);
    report(QStringLiteral("开始解压缩 :") + name);
    const QString suffix = m_mode == TUpdateMode::Addin ? QStringLiteral("]") : QStringLiteral("%]");
    QString error;
    // Unpacks into UnpackDir(), which is also where TargetPath sends the list's "update\\" paths.
    // The size limit is MaxUnpackedBytes.
    const bool ok = UnpackArchive(
        archive, UnpackDir(),
        [&](int percent) {
            progress(QStringLiteral("正在处理文件:") + name + u'[' + QString::number(percent) + suffix);
        },
        &error, MaxUnpackedBytes);
    if (!ok) {
        fail(QStringLiteral("解压缩时错误:") + error);
        return false;
    }
    report(QStringLiteral("解压缩成功"));
    return true;
}

bool TUpdater::backupFile(const QString& target)
{
    report(QStringLiteral("备份文件 :") + fileNameOf(target));
    // A target that does not exist yet has nothing to keep and is not an error.
    if (!QFileInfo(target).isFile())
        return true; // nothing there yet, nothing to keep
    QString error;
    // Every backup of one run goes into the same archive, named by BackupStamp.
    if (!AddFileToArchive(BackupArchive(), target, &error)) {
        AppLog().Add(QStringLiteral("backup failed: ") + target + QStringLiteral(": ") + error);
        fail(QStringLiteral("备份文件失败 :") + fileNameOf(target));
        return false;
    }
    report(QStringLiteral("备份文件完成 :"));
    return true;
}

bool TUpdater::checkSource(const QString& source, const QString& sha256) const
{
    if (!QFileInfo(source).isFile())
        return false;
    // The file has to exist; its checksum is compared only when the list gives one.
    return sha256.isEmpty() || FileSha256(source) == sha256;
}

int TUpdater::ReplaceFiles()
{
    if (!m_list)
        return -1;
    TUpdateList& list = *m_list;
    const int count = list.Count();
    // Every file to copy must be present and intact before the client is ended.
    for (int i = 1; i <= count; ++i) {
        const TUpdateItem item = list.Item(i);
        if (item.Updated != 0 || item.Type != itCopy || item.Src.isEmpty())
            continue;
        if (item.Dst.isEmpty() || !checkSource(SafeJoin(WorkDir, item.Src), item.Sha256)) {
            fail(QStringLiteral("更新文件失败") + QStringLiteral(" ") + item.Src);
            return -1;
        }
    }
    // NotRunning is kept when the client is not ended, either in add-in mode or with no
    // EndMainProgram set; in that case it is not started again at the end.
    clientlock::QuitResult ended = clientlock::QuitResult::NotRunning;
    if (m_mode == TUpdateMode::Update) {
        report(QStringLiteral("..."));
        if (EndMainProgram)
            ended = EndMainProgram();
        if (ended == clientlock::QuitResult::Failed) {
            // Nothing is replaced under a running client that could not be ended.
            AppLog().Add(QStringLiteral("the running client did not end"));
            fail(QStringLiteral("客户端仍在运行，请手动关闭后重试"));
            return -1;
        }
        // Gives the ended client time to let go of its files before they are overwritten.
        if (EndPauseMs > 0)
            QThread::msleep(static_cast<unsigned long>(EndPauseMs));
    }
    for (int i = 1; i <= count; ++i) {
        const TUpdateItem item = list.Item(i);
        if (item.Updated != 0 || item.Type != itCopy || item.Src.isEmpty())
            continue;
        const QString target = TargetPath(item.Dst);
        report(QStringLiteral("正在更新文件") + fileNameOf(target));
        QString error;
        if (ReplaceFile(SafeJoin(WorkDir, item.Src), target, &error)) {
            // Marking the item updated in the list makes a retried run skip it in steps 3 and 4.
            list.WriteUpdated(i, 1);
            report(QStringLiteral("更新文件成功"));
        } else {
            // A failed copy is counted and logged, and the loop goes on with the other files.
            ++FailedCopies;
            AppLog().Add(QStringLiteral("copy failed: ") + target + QStringLiteral(": ") + error);
            fail(QStringLiteral("更新文件失败"));
        }
    }
    // The client is restarted only when this run ended it.
    if (ended == clientlock::QuitResult::Ended && StartMainProgram && !StartMainProgram())
        AppLog().Add(QStringLiteral("the client could not be started again"));
    // Returns 1 even after failed copies, so the after-update tasks still run; the failure shows
    // through Succeeded.
    return 1;
}

int TUpdater::RunAfterUpdate()
{
    Step = 4;
    if (!m_list)
        return -1;
    TUpdateList& list = *m_list;
    for (int i = 1, count = list.Count(); i <= count; ++i) {
        const TUpdateItem item = list.Item(i);
        // A task with the value 1 is opened once and then cleared in the list, so that a later run
        // does not repeat it.
        if (item.NeedExecuteAfterUpdate == 1) {
            report(QStringLiteral("执行任务") + item.Description);
            if (OpenWithShell && !item.Dst.isEmpty())
                OpenWithShell(TargetPath(item.Dst));
            list.WriteNeedExecute(i, 0);
        } else if (item.NeedExecuteAfterUpdate == 2) {
            // The value 2 ends the updater at once; the default ExitProgram never returns, and
            // with any other one the step stops the run.
            if (ExitProgram)
                ExitProgram(1);
            return -1;
        }
    }
    // Step 5 marks every step as done in the window's step labels.
    Step = 5;
    return 1;
}

bool ReplaceFile(const QString& source, const QString& target, QString* error)
{
    const QFileInfo targetInfo(target);
    // Missing parent folders of the target are created first, and a failure names the folder.
    if (!QDir().mkpath(targetInfo.path())) {
        if (error)
            *error = QStringLiteral("cannot create ") + targetInfo.path();
        return false;
    }
    const bool executable = QFileInfo(source).permissions().testFlag(QFileDevice::ExeOwner) ||
                            (targetInfo.exists() && targetInfo.permissions().testFlag(QFileDevice::ExeOwner));
    return safewrite::CopyFile(source, target, error, executable ? 0755 : 0644);
}
