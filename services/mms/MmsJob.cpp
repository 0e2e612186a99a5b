/*
 * Turns an MMS or a ready video into the part list the send window keeps, checks a send form
 * against that list and the typed numbers, and builds the mass-send job from a passing check.
 * PartsOf or VideoParts fill the form's Parts. CheckMmsSend reads the form and returns either a
 * refusal message with a focus, or the accepted numbers in typed order. BuildMmsJob needs both the
 * form and that check: it writes upload copies of the MMS or video file and queues resource files
 * for upload. PartsSize, FrameCount and IsVideo read the same list by part kind.
 */
#include "services/mms/MmsJob.h"

#include "core/U_Actions.h"
#include "services/sms/SmsElement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace mms {

namespace {

// Gives zero for an empty path, a missing file or a directory, so a part with no file counts
// nothing toward the limit.
qint64 SizeOrZero(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() ? info.size() : 0;
}

// Compares "*." plus the file's suffix with each ';'-separated entry, trimmed and
// case-insensitively. For example, "a.WAV" against "*.wav;*.mid" matches the first entry. A path
// without a suffix never matches.
bool IsSoundFormat(const QString& path, const QString& soundFormats)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return false;
    const QString pattern = QStringLiteral("*.") + suffix;
    for (const QString& format : soundFormats.split(u';', Qt::SkipEmptyParts))
        if (format.trimmed().compare(pattern, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString LowerSuffix(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

// A check with a non-empty Message and an empty Numbers list, which callers take as a refused
// send.
TMmsSendCheck Refuse(const QString& message, sms::TFocus focus = sms::TFocus::None)
{
    TMmsSendCheck check;
    check.Message = message;
    check.Focus = focus;
    return check;
}

// Returns false so it can end a boolean expression, as in WriteUploadCopy; error may be null.
bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The upload copy of the main file (the MMS file or the video), beside it under userId + its name.
bool WriteUploadCopy(const QString& path, const QString& copy, const QString& resourceFolder, QString* error)
{
    // An .mms file is read and written again rather than copied, so the upload is the description
    // as read with resourceFolder. Any other file, such as a video, is copied byte for byte.
    if (LowerSuffix(path) == QLatin1String("mms")) {
        const std::optional<TMms> read = ReadMms(path, resourceFolder, error);
        return read && WriteMms(*read, copy, error);
    }
    // QFile::copy does not overwrite an existing target, so a copy left from an earlier send is
    // removed first.
    QFile::remove(copy);
    return QFile::copy(path, copy) || Fail(error, QStringLiteral("无法复制文件：") + path);
}

} // namespace

// The layout is positional: index 0 is the sound, each frame takes three entries (picture, text,
// seconds), and the file path is last. For example, two frames give 1 + 6 + 1 = 8 parts. FormShow
// in the editor reads the list back by these positions.
TParts PartsOf(const TMms& mms, const QString& mmsPath, const QString& soundFormats)
{
    TParts parts;
    // An unsupported sound still takes its slot, as an empty value with size 0, which keeps the
    // positions fixed.
    const QString sound = IsSoundFormat(mms.Sound, soundFormats) ? mms.Sound : QString();
    parts << TMMSRecord{SizeOrZero(sound), sound, TMMSRecord::Sound};
    for (const TFrame& frame : mms.Frames) {
        parts << TMMSRecord{SizeOrZero(frame.Picture), frame.Picture, TMMSRecord::Media};
        parts << TMMSRecord{0, frame.Text, TMMSRecord::Text};
        parts << TMMSRecord{0, QString::number(frame.Seconds), TMMSRecord::Seconds};
    }
    parts << TMMSRecord{0, mmsPath, TMMSRecord::File};
    return parts;
}

TParts VideoParts(const QString& path)
{
    return {TMMSRecord{SizeOrZero(path), path, TMMSRecord::Media}};
}

// Only Media and Sound parts are summed; text, seconds and the file entry are left out.
qint64 PartsSize(const TParts& parts)
{
    qint64 size = 0;
    for (const TMMSRecord& part : parts)
        if (part.Kind == TMMSRecord::Media || part.Kind == TMMSRecord::Sound)
            size += part.Size;
    return size;
}

// Counts Media parts. A frame with an empty picture still has its Media entry and is counted, and
// a video list counts as one frame.
int FrameCount(const TParts& parts)
{
    return int(std::count_if(parts.begin(), parts.end(),
                             [](const TMMSRecord& part) { return part.Kind == TMMSRecord::Media; }));
}

bool IsVideo(const TParts& parts)
{
    // A PartsOf list always has at least two entries (sound and file), so only a single-entry list
    // such as VideoParts gives can pass. The suffix test ignores case through LowerSuffix.
    return parts.size() == 1 && LowerSuffix(parts.front().Value) == QLatin1String("3gp");
}

// The checks run in a fixed order and the first failure wins. For example, an offline form with no
// numbers is refused as offline.
TMmsSendCheck CheckMmsSend(const TMmsSendForm& form)
{
    if (form.Offline)
        return Refuse(QStringLiteral("请先上线"));
    // A field shorter than ten characters is refused as having no numbers, before any parsing.
    if (form.Numbers.size() < 10)
        return Refuse(QStringLiteral("请输入需要发送的手机号码"), sms::TFocus::Numbers);
    // Every number is checked before it is sent: a wrong entry is named, and a field of short
    // entries alone never becomes an empty job.
    const sms::TNumberGroups groups = sms::GroupNumbers(form.Numbers);
    if (!groups.Refused.isEmpty())
        return Refuse(QStringLiteral("号码不正确: ") + groups.Refused.join(u','), sms::TFocus::Numbers);
    if (groups.IsEmpty())
        return Refuse(QStringLiteral("请输入需要发送的手机号码"), sms::TFocus::Numbers);
    // The size test comes before the empty-parts test. An empty list has size 0, so it passes here
    // and is caught by the next test.
    if (PartsSize(form.Parts) > form.Limit)
        return Refuse(QStringLiteral("对不起，您发送的文件超过了") + QString::number(form.Limit) +
                      QStringLiteral("，不允许发送"));
    if (form.Parts.isEmpty())
        return Refuse(QStringLiteral("对不起，请先选择您要发送的彩信"));
    if (form.Title.trimmed().isEmpty())
        return Refuse(QStringLiteral("输入彩信标题"), sms::TFocus::Text);
    // Only a scheduled send compares At with Now; an unscheduled one ignores both.
    if (form.Scheduled && form.At < form.Now)
        return Refuse(QStringLiteral("对不起，您定时发送的时间小于当前时间"));
    TMmsSendCheck check;
    // The checked numbers in the order typed.
    const QStringList checked = groups.Mobile + groups.Unicom + groups.Phs;
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // Splits the field again on commas and whitespace and keeps each entry found among the
    // accepted groups. The result follows the typed order rather than the group order, and an
    // entry typed twice appears twice.
    for (const QString& entry : form.Numbers.split(separators, Qt::SkipEmptyParts))
        if (checked.contains(entry))
            check.Numbers << entry;
    return check;
}

std::unique_ptr<TQvMassSendActionExtend> BuildMmsJob(TQvClient* client, const TMmsSendForm& form,
                                                     const TMmsSendCheck& check, const QString& userId,
                                                     const QString& resourceFolder, QString* error)
{
    // An empty Numbers list means the check refused the send or was not run.
    if (form.Parts.isEmpty() || check.Numbers.isEmpty()) {
        Fail(error, QStringLiteral("对不起，请先选择您要发送的彩信"));
        return nullptr;
    }
    auto job = std::make_unique<TQvMassSendActionExtend>(client);
    job->SmsType = quint8(KindMms);
    for (const TMMSRecord& part : form.Parts) {
        // Text and seconds parts upload nothing, and neither do empty values such as a missing
        // sound.
        if (part.Kind == TMMSRecord::Text || part.Kind == TMMSRecord::Seconds || part.Value.isEmpty())
            continue;
        const QString suffix = LowerSuffix(part.Value);
        if (suffix != QLatin1String("mms") && suffix != QLatin1String("3gp")) {
            // Pictures and the sound: only the copies of the resource folder go up.
            const QString resource = ResolveResource(part.Value, resourceFolder);
            // A picture or sound that ResolveResource maps to an empty path is skipped without
            // failing the job.
            if (!resource.isEmpty())
                job->AddUploadFile(resource);
            continue;
        }
        const QFileInfo main(part.Value);
        // The copy sits beside the original, named userId followed by the file name. For example,
        // user "u1" and "/m/a.mms" give "/m/u1a.mms".
        const QString copy = main.dir().filePath(userId + main.fileName());
        // A failed copy abandons the whole job: error carries the reason and the partly built job
        // is freed.
        if (!WriteUploadCopy(part.Value, copy, resourceFolder, error))
            return nullptr;
        job->AddUploadFile(copy);
    }
    job->Scheduled = form.Scheduled;
    // An unscheduled job still gets a send time, a fixed time in the past.
    job->SendTime = form.Scheduled ? form.At : QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    // Uses the last part's file name, which is the MMS file for a PartsOf list and the video
    // itself for a VideoParts list.
    const QString summary =
        userId + QFileInfo(form.Parts.back().Value).fileName() + QStringLiteral("彩信：") + form.Title;
    job->Content = summary;
    job->Title = form.Title.trimmed();
    // The summary goes out as long-message content to every checked number.
    job->Elements = sms::BuildElement(check.Numbers, sms::PrepareContent(summary, sms::KindLong, 0), true);
    job->FailText = QStringLiteral("发彩信失败");
    return job;
}

} // namespace mms
