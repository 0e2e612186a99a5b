// libFuzzer target: the reader of the account's face.xml, and a write and read back of what
// it read.
#include "conversations/FaceXml.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("face.xml"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TFaceXml xml(path);
    if (xml.Load() != TFaceXml::State::Ok)
        return 0;
    const QList<TFaceGroup> groups = xml.Groups;
    if (!xml.Save())
        return 0;
    TFaceXml again(path);
    if (again.Load() != TFaceXml::State::Ok || again.Groups.size() != groups.size())
        __builtin_trap();
    return 0;
}
