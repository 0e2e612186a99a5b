#pragma once
// Files as bytes, for tests that damage a file or check that one stayed as it was.
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

namespace testfiles {

// size bytes of no file format (binary, no database header), the same in every run.
inline QByteArray Noise(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) & 0xFF);
    return bytes;
}

// The file's bytes; "(missing)" when it cannot be read.
inline QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The SHA-256 of the file's bytes in hex; "missing" when it cannot be read.
inline QByteArray Digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

} // namespace testfiles
