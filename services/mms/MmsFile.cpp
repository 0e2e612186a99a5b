/*
 * Reads, writes and saves MMS descriptions as INI files with every key in section "MMS": Wav,
 * FileCount, and fileN, textN and stayN per frame. SaveMms copies a draft's sound and pictures
 * into the resource folder, then calls WriteMms, which stores only bare names. ReadMms resolves
 * those names back through ResolveResource, so what it returns names files inside the resource
 * folder only. Texts are normalised to CR LF breaks and stored with each break escaped as the four
 * characters "\r\n" on one INI line.
 */
#include "services/mms/MmsFile.h"

#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace mms {

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Escaped = QStringLiteral("\\r\\n");

const QString Section = QStringLiteral("MMS");

int Clamped(const QString& text, int high)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Non-numbers give 0. For example, " 150" with high 100 gives 100, and "-5" gives 0.
    return ok ? std::clamp(value, 0, high) : 0;
}

QString NormalisedLines(QString text)
{
    // CR LF becomes LF first; otherwise the later steps would turn it into two breaks. For
    // example, "a\rb\nc" ends as "a\r\nb\r\nc".
    text.replace(CrLf, QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(u'\n', CrLf);
    return text;
}

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// A value the reader would change (blanks at its ends are cut, a pair of quotes around it
// dropped) goes quoted, so that it reads back as written.
QString Quoted(const QString& value)
{
    const bool quotedAlready = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                               value.back() == value.front();
    // For example, " hi" becomes "\" hi\"" and "'x'" becomes "\"'x'\"", while "hi" stays as it is.
    return value != value.trimmed() || quotedAlready ? u'"' + value + u'"' : value;
}

} // namespace

QString MmsFolder()
{
    return AppPaths().ProgramDir + QStringLiteral("mms/");
}

QString ResourceFolder()
{
    return MmsFolder() + QStringLiteral("资源文件/");
}

QString EscapeText(const QString& text)
{
    // Every break style becomes CR LF first, so "a\nb" and "a\rb" both come out as "a\\r\\nb".
    return NormalisedLines(text).replace(CrLf, Escaped);
}

QString UnescapeText(const QString& text)
{
    return QString(text).replace(Escaped, CrLf);
}

QString ResolveResource(const QString& named, const QString& resourceFolder)
{
    const QString name = TQvMassSendActionExtend::UploadName(named.trimmed());
    // Empty names, "." and ".." never name a file in the folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QString folder = QFileInfo(resourceFolder).canonicalFilePath();
    // canonicalFilePath is empty when the folder does not exist, and nothing resolves then.
    if (folder.isEmpty())
        return {};
    const QString path = QDir(resourceFolder).filePath(name);
    const QFileInfo info(path);
    // A link inside the folder that leads out of it is not taken either.
    if (!info.isFile() || !info.canonicalFilePath().startsWith(folder + u'/'))
        return {};
    return path;
}

std::optional<TMms> ReadMms(const QString& path, const QString& resourceFolder, QString* error)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        Fail(error, QStringLiteral("无法读取彩信文件：") + path);
        return std::nullopt;
    }
    // The size is checked before parsing, so an oversized file is never read in.
    if (info.size() > MaxFileSize) {
        Fail(error, QStringLiteral("彩信文件无效，请重新选择或编辑"));
        return std::nullopt;
    }
    // A text may hold a lone CR inside its line.
    const TIniFile ini(path, TIniFile::TLoneCr::InValue);
    auto read = [&ini](const QString& key) { return ini.ReadString(Section, key); };
    TMms mms;
    mms.Sound = ResolveResource(read(QStringLiteral("Wav")), resourceFolder);
    // The count is clamped to 0..MaxFrames. Frames without a picture and without visible text are
    // skipped, so the frames returned close up their gaps.
    const int count = Clamped(read(QStringLiteral("FileCount")), MaxFrames);
    for (int n = 1; n <= count; ++n) {
        const QString number = QString::number(n);
        TFrame frame;
        frame.Picture = ResolveResource(read(QStringLiteral("file") + number), resourceFolder);
        frame.Text = NormalisedLines(UnescapeText(read(QStringLiteral("text") + number)));
        frame.Seconds = Clamped(read(QStringLiteral("stay") + number), MaxSeconds);
        if (frame.Picture.isEmpty() && frame.Text.trimmed().isEmpty())
            continue;
        mms.Frames << frame;
    }
    return mms;
}

bool WriteMms(const TMms& mms, const QString& path, QString* error)
{
    // The old file is removed first so the INI is written from empty. A file that cannot be
    // removed fails the save.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return Fail(error, QStringLiteral("无法保存彩信文件：") + path);
    auto bare = [](const QString& file) { return TQvMassSendActionExtend::UploadName(file); };
    TIniFile ini(path, TIniFile::TLoneCr::InValue);
    // Once a write fails, the && chain skips the remaining writes.
    bool ok = ini.WriteString(Section, QStringLiteral("Wav"), bare(mms.Sound));
    const qsizetype count = std::min<qsizetype>(mms.Frames.size(), MaxFrames);
    for (qsizetype i = 0; i < count; ++i) {
        const TFrame& frame = mms.Frames[i];
        const QString n = QString::number(i + 1);
        // fileN is written only for frames with a picture; textN and stayN are always written.
        if (!frame.Picture.isEmpty())
            ok = ok && ini.WriteString(Section, QStringLiteral("file") + n, bare(frame.Picture));
        ok = ok && ini.WriteString(Section, QStringLiteral("text") + n, Quoted(EscapeText(frame.Text)));
        ok = ok && ini.WriteInteger(Section, QStringLiteral("stay") + n, frame.Seconds);
    }
    // FileCount is the number of frames written, at most MaxFrames.
    ok = ok && ini.WriteInteger(Section, QStringLiteral("FileCount"), int(count));
    return ok || Fail(error, QStringLiteral("无法保存彩信文件：") + path);
}

std::optional<TMms> SaveMms(const TDraft& draft, const QString& path, const QString& resourceFolder,
                            const QString& prefix, QString* error)
{
    // The prefix becomes part of file names, so separators and colons are refused to keep the
    // copies inside the folder.
    if (prefix.contains(u'/') || prefix.contains(u'\\') || prefix.contains(u':')) {
        Fail(error, QStringLiteral("资源文件名无效"));
        return std::nullopt;
    }
    if (!QDir().mkpath(resourceFolder)) {
        Fail(error, QStringLiteral("无法创建资源文件夹：") + resourceFolder);
        return std::nullopt;
    }
    const QDir folder(resourceFolder);
    const QString stem = prefix + QFileInfo(path).completeBaseName();
    TMms mms;
    const QFileInfo sound(draft.Sound);
    if (!draft.Sound.isEmpty() && sound.isFile()) {
        const QString suffix = sound.suffix().isEmpty() ? QString() : u'.' + sound.suffix();
        // For example, prefix "p", path "card.mms" and sound "a.wav" give "pcardwav.wav" in the
        // folder.
        const QString copy = folder.filePath(stem + QStringLiteral("wav") + suffix);
        // A sound already at that place is kept as it is, because removing the target first would
        // delete the source itself.
        if (sound.absoluteFilePath() != QFileInfo(copy).absoluteFilePath()) {
            QFile::remove(copy);
            if (!QFile::copy(draft.Sound, copy)) {
                Fail(error, QStringLiteral("无法复制声音文件：") + draft.Sound);
                return std::nullopt;
            }
        }
        mms.Sound = copy;
    }
    for (const TDraftFrame& frame : draft.Frames) {
        if (mms.Frames.size() == MaxFrames)
            break;
        if (frame.Picture.isNull() && frame.Text.trimmed().isEmpty())
            continue;
        TFrame saved;
        saved.Text = NormalisedLines(frame.Text);
        saved.Seconds = std::clamp(frame.Seconds, 0, MaxSeconds);
        if (!frame.Picture.isNull()) {
            // Pictures are numbered by position among saved frames. With draft frames 1 and 3
            // holding pictures and frame 2 empty, they save as "pcard1.jpg" and "pcard2.jpg".
            saved.Picture =
                folder.filePath(stem + QString::number(mms.Frames.size() + 1) + QStringLiteral(".jpg"));
            if (!frame.Picture.save(saved.Picture, "JPG")) {
                Fail(error, QStringLiteral("无法保存图片：") + saved.Picture);
                return std::nullopt;
            }
        }
        mms.Frames << saved;
    }
    // WriteMms escapes the text; here it only gets CR LF breaks.
    if (!WriteMms(mms, path, error))
        return std::nullopt;
    return mms;
}

} // namespace mms
