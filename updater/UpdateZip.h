#pragma once
// The ZIP archives of the update program: unpacking downloaded archives into the
// working folder and adding replaced files to the run's backup archive.
#include <QString>
#include <functional>

// Unpacks every file entry of an archive into a folder, without the entries' folders
// (so no entry can leave it), replacing existing files and keeping the Unix mode bits an
// entry carries. `progress` gets the total percentage each time it grows.
bool UnpackArchive(const QString& archive, const QString& folder, const std::function<void(int)>& progress,
                   QString* error);

// Adds one file to an archive (created when missing) under its file name, replacing an
// entry of the same name.
bool AddFileToArchive(const QString& archive, const QString& file, QString* error);
