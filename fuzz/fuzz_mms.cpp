// MMS files as the MMS room reads them: whatever a file names, only files of the resource
// folder are taken, and what was read writes back and reads again the same.
#include "fuzz/FuzzSupport.h"
#include "platform/Gbk.h"
#include "services/mms/MmsFile.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Prints the broken rule under the target's name and aborts, so the fuzzer keeps the input as a
// crash.
[[noreturn]] void Fault(const char* what)
{
    fprintf(stderr, "fuzz_mms: %s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InitApp();
    const QString resources = QDir(fuzzsupport::Home()).filePath(QStringLiteral("mms/资源文件"));
    // Runs once per process, since the static is set only on the first call. It makes the resource
    // folder and three one-byte files, one with a blank in its name, so that names read from an
    // input can resolve to real files there.
    static const bool made = [&resources] {
        QDir().mkpath(resources);
        for (const char* name : {"1.jpg", "a.wav", "b c.jpg"}) {
            QFile file(QDir(resources).filePath(QString::fromLatin1(name)));
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
        return true;
    }();
    (void)made;
    const QString path = fuzzsupport::WriteFile(QStringLiteral("fuzz.mms"), fuzzsupport::Bytes(data, size));
    const std::optional<mms::TMms> read = mms::ReadMms(path, resources);
    if (!read)
        return 0;
    // The trailing slash stops a sibling folder whose name merely begins with the resource
    // folder's name from counting as inside. A non-empty name whose file does not exist has an
    // empty canonical path, so it counts as outside.
    const QString inside = QFileInfo(resources).canonicalFilePath() + u'/';
    auto outside = [&inside](const QString& file) {
        return !file.isEmpty() && !QFileInfo(file).canonicalFilePath().startsWith(inside);
    };
    // A sound is accepted only when it is empty or lies inside the folder. The frame count must
    // also stay within mms::MaxFrames.
    if (outside(read->Sound) || read->Frames.size() > mms::MaxFrames)
        Fault("a sound outside the resource folder was taken");
    for (const mms::TFrame& frame : read->Frames)
        if (outside(frame.Picture) || frame.Seconds < 0 || frame.Seconds > mms::MaxSeconds)
            Fault("a picture outside the resource folder was taken");
    const QString again = QDir(fuzzsupport::Home()).filePath(QStringLiteral("again.mms"));
    // The copy goes to its own file, so fuzz.mms stays as the input wrote it. A failed write skips
    // the round trip.
    if (mms::WriteMms(*read, again)) {
        const std::optional<mms::TMms> reread = mms::ReadMms(again, resources);
        if (!reread || reread->Sound != read->Sound || reread->Frames.size() != read->Frames.size())
            Fault("what was read does not read back");
        // The frame counts were found equal just above, so indexing reread by i stays in range.
        for (qsizetype i = 0; i < read->Frames.size(); ++i) {
            const mms::TFrame& before = read->Frames[i];
            const mms::TFrame& after = reread->Frames[i];
            if (after.Picture != before.Picture || after.Seconds != before.Seconds)
                Fault("a frame does not read back the same");
            // The file is kept in code page 936: a text it can hold reads back unchanged.
            if (gbk::decode(gbk::encode(before.Text)) == before.Text && after.Text != before.Text)
                Fault("a frame's text does not read back the same");
        }
    }
    return 0;
}
