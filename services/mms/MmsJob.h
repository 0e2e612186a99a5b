#pragma once
// Sending an MMS: the parts of the MMS in the send window's list, the checks of a send in
// their order, and the mass-send job of kind 75 that carries the recipients, the summary
// and the uploads (pictures, sound, the MMS file or a ready video file).
#include "services/mms/MmsFile.h"
#include "services/sms/SingleSms.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class TQvClient;
class TQvMassSendActionExtend;

namespace mms {

constexpr int KindMms = 75;

// One part of an MMS to send.
struct TMMSRecord {
    enum TKind { Text = 0, Media = 1, File = 2, Sound = 3, Seconds = 4 };
    qint64 Size = 0;
    QString Value;
    int Kind = Text;
    bool operator==(const TMMSRecord&) const = default;
};
using TParts = QList<TMMSRecord>;

// The parts of an MMS file as read: the sound first (an empty value when there is none or its
// extension is not one of soundFormats, e.g. "*.wav;*.mid"), then per frame its picture, text
// and seconds, and the file itself last.
TParts PartsOf(const TMms& mms, const QString& mmsPath, const QString& soundFormats);
// A ready video file (".3gp"): that file alone.
TParts VideoParts(const QString& path);
// The bytes counted against the limit (pictures, video and sound; texts and the MMS file
// are not counted), and the number of frames.
qint64 PartsSize(const TParts& parts);
int FrameCount(const TParts& parts);
// Whether a part list is a ready video file (which the editor does not open).
bool IsVideo(const TParts& parts);

struct TMmsSendForm {
    bool Offline = false;
    QString Numbers; // the numbers field as typed, separated by ","
    QString Title;
    TParts Parts;
    qint64 Limit = 0; // bytes
    bool Scheduled = false;
    QDateTime At;
    QDateTime Now;
};

struct TMmsSendCheck {
    QString Message; // empty: the send may go
    sms::TFocus Focus = sms::TFocus::None;
    QStringList Numbers; // the checked numbers
};

TMmsSendCheck CheckMmsSend(const TMmsSendForm& form);

// The job of a checked send. The MMS file goes up as a fresh description written from what was
// read (bare names, resources of resourceFolder only), a video file as a copy; both are named
// userId + the file's name beside the original, and the job removes them when it ends.
// Pictures and the sound are uploaded only from resourceFolder. nullptr with an error text when
// an upload copy cannot be written.
std::unique_ptr<TQvMassSendActionExtend> BuildMmsJob(TQvClient* client, const TMmsSendForm& form,
                                                     const TMmsSendCheck& check, const QString& userId,
                                                     const QString& resourceFolder, QString* error = nullptr);

} // namespace mms
