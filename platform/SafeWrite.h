#pragma once
// Saving files so that a full disk or a failed write never leaves a short or empty file
// where a whole one stood. Every file the program saves goes through here: the bytes go
// to a temporary file beside the target, every write is checked, the file is synced and
// closed with its result checked, and only then does it replace the target by a rename.
// On any failure the temporary file is removed and the target stays as it was.
//
// (QSaveFile is not used: Qt 6.4's commit() reports success when its last flush fails
// and puts the short file over the original.)
#include <QByteArray>
#include <QString>

class QImage;

namespace safewrite {

// Replaces the content of `path` with `bytes`. False, with the reason in `error`, when the
// new content could not be stored whole; the old file is then unchanged.
bool WriteFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Copies `source` over `target` the same way. The new file gets `mode` when it is given,
// else the old target's mode, else the usual mode for new files.
bool CopyFile(const QString& source, const QString& target, QString* error = nullptr, int mode = -1);

// Where a file is kept aside: base when no file has that name, else base + "2", "3"... the
// first that names none.
QString UnusedName(const QString& base);

// Saves a picture in `format` ("JPEG", "PNG", ...; `quality` as QImage::save takes it).
bool WriteImage(const QString& path, const QImage& image, const char* format, int quality = -1);

} // namespace safewrite

// A file written in pieces. Nothing is visible under the target's name until Commit()
// succeeds; the destructor cancels a file that was not committed.
class TSafeFileWriter {
public:
    explicit TSafeFileWriter(QString path);
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    // Creates the temporary file in the target's folder (which must exist).
    bool Open();
    bool Write(const char* data, qint64 size);
    bool Write(const QByteArray& data) { return Write(data.constData(), data.size()); }
    qint64 Written() const { return m_written; }
    // The permission bits of the new file (0644, 0755, ...). Without a call the file keeps
    // the existing target's bits, and a new one gets the usual bits for new files.
    void SetMode(unsigned mode) { m_mode = static_cast<int>(mode & 07777); }
    // Ends the file and puts it in place. When `expectedSize` is not negative, exactly
    // that many bytes must have been written.
    bool Commit(qint64 expectedSize = -1);
    // Removes the temporary file; the target is left as it was.
    void Cancel();
    const QString& ErrorText() const { return m_error; }
    const QString& Target() const { return m_target; }

private:
    bool fail(const QString& text);

    QString m_target;
    QString m_temp;
    int m_fd = -1;
    int m_mode = -1;
    qint64 m_written = 0;
    bool m_failed = false;
    QString m_error;
};
