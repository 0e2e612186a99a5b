#pragma once
// ZIP archives: unpacking downloaded archives into a folder (the update program's working
// folder, the printer package's folder) and adding replaced files to the update run's
// backup archive.
#include <QString>
#include <functional>

// More than any real update unpacks from one archive.
constexpr qint64 MaxUnpackedBytes = qint64(512) << 20;
// Space an unpack leaves free on the disk, for the files installed after it.
constexpr qint64 UnpackFreeSpaceReserve = qint64(4) << 20;

// Unpacks every file entry of an archive into a folder, without the entries' folders
// (so no entry can leave it), replacing existing files. An unpacked file gets mode 0755
// when its entry is executable, else 0644. `progress` gets the total percentage each
// time it grows.
//
// Nothing is written when two entries flatten to one name (compared without regard to
// case), when the entries' sizes add up to more than `maxTotal`, or when the disk lacks
// the space. Every file is written whole or not at all (an entry that inflates to more or
// fewer bytes than it announces fails); after a failure the files of this archive are
// removed again.
bool UnpackArchive(const QString& archive, const QString& folder, const std::function<void(int)>& progress,
                   QString* error, qint64 maxTotal = MaxUnpackedBytes);

// Adds one file to an archive (created when missing) under its file name, replacing an
// entry of the same name.
bool AddFileToArchive(const QString& archive, const QString& file, QString* error);
