#pragma once
// An MMS as it is kept on disk: up to ten frames (picture, text, seconds) and one sound
// that plays under the whole show. The file is an INI text ".mms" (section "MMS") whose
// pictures and sound are copies in the resource folder (mms/资源文件/).
//
// The file names its resources by bare file names. A name read back is looked up in the
// resource folder only, whatever folder it came with: a file that names any other path
// (/etc/passwd, ../x) takes nothing from outside that folder.
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace mms {

constexpr int MaxFrames = 10;
constexpr int MaxSeconds = 100;
// A description is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxFileSize = 256 * 1024;

// One frame as read from a file: its picture is a path inside the resource folder.
struct TFrame {
    QString Picture; // empty: no picture
    QString Text;    // lines separated by CR LF
    int Seconds = 0;
    bool operator==(const TFrame&) const = default;
};

struct TMms {
    QString Sound; // a path inside the resource folder, empty for none
    QList<TFrame> Frames;
    bool operator==(const TMms&) const = default;
};

// One frame being composed: the picture is held as an image until it is saved.
struct TDraftFrame {
    QImage Picture; // null: no picture
    QString Text;
    int Seconds = 0;
};

struct TDraft {
    QString Sound; // any local sound file, empty for none
    QList<TDraftFrame> Frames;
};

// The program folder's "mms/" (where MMS files are offered) and its resource folder
// "mms/资源文件/" (the copies of pictures and sounds); both end with "/".
QString MmsFolder();
QString ResourceFolder();

// Reads a file: frames without picture and with blank text are left out; names are resolved
// in resourceFolder only (see above). nullopt with an error text when it cannot be read.
std::optional<TMms> ReadMms(const QString& path, const QString& resourceFolder, QString* error = nullptr);

// Writes the description of an MMS to path (replacing it), its resources by bare names.
bool WriteMms(const TMms& mms, const QString& path, QString* error = nullptr);

// Writes a draft to path: the sound and the pictures (as JPEG) are copied into resourceFolder
// as prefix + the file's base name + n + ".jpg" (and + "wav" + the sound's extension), frames
// numbered from 1 without gaps. Returns what was written, or nullopt with an error text.
std::optional<TMms> SaveMms(const TDraft& draft, const QString& path, const QString& resourceFolder,
                            const QString& prefix, QString* error = nullptr);

// The file a resource name stands for: its bare name inside resourceFolder, when such a regular
// file exists there (also after following links); empty otherwise.
QString ResolveResource(const QString& named, const QString& resourceFolder);

// "a\r\nb" (CR LF) as the file keeps it ("\\r\\n", four characters), and back.
QString EscapeText(const QString& text);
QString UnescapeText(const QString& text);

} // namespace mms
