// INI files (Im.ini, User.cfg, oem.ini …) as TIniFile reads them: every section, key and
// value read back, one key rewritten; a file found damaged is kept whole beside it first.
#include "fuzz/FuzzSupport.h"
#include "platform/IniFile.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InitApp();
    const QString path = fuzzsupport::WriteFile(QStringLiteral("fuzz.ini"), fuzzsupport::Bytes(data, size));
    TIniFile ini(path);
    for (const QString& section : ini.ReadSections()) {
        for (const QString& key : ini.ReadSection(section)) {
            (void)ini.ReadString(section, key);
            (void)ini.ReadInteger(section, key, 7);
            (void)ini.ReadBool(section, key);
        }
        (void)ini.ReadSectionValues(section);
    }
    const QString kept = TIniFile::DamagedCopyName(path);
    const bool damaged = ini.Damaged();
    ini.WriteString(QStringLiteral("fuzz"), QStringLiteral("key"), QStringLiteral("value"));
    TIniFile again(path);
    if (again.ReadString(QStringLiteral("fuzz"), QStringLiteral("key")) != QLatin1String("value"))
        __builtin_trap(); // a written value must read back
    if (damaged) {
        QFile copy(kept);
        if (!copy.open(QIODevice::ReadOnly) || copy.readAll() != fuzzsupport::Bytes(data, size))
            __builtin_trap(); // the damaged content is kept as it was
        copy.close();
        QFile::remove(kept);
    }
    return 0;
}
