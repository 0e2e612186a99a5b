#pragma once
// The check a database file passes before it is opened for writing. Internal to the
// database object (and its tests).
#include <QString>

namespace qvdb {

enum class TFileCheck {
    Sound,     // reads whole
    Damaged,   // does not read whole; error says where
    Unchecked, // could not be checked (no room for the copy); error says why
};

// Whether the database the file holds, with what a previous run left in its -wal, reads whole
// (PRAGMA quick_check). Opening the file itself would change it, even to read it: a connection
// that may write replays the -wal into the file and deletes the -wal and -shm as it closes,
// and one that only reads still writes to the -shm, or makes a -wal and a -shm where there were
// none. So the file, its -wal and its -shm are copied to a temporary folder and the copy is
// checked: the three stay byte for byte as they were.
TFileCheck CheckWithoutWriting(const QString& path, QString* error);

} // namespace qvdb
