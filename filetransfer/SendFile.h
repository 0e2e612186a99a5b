#pragma once
// A file being sent in small blocks. It is read in large pieces ahead of the blocks: a block
// is taken from memory when the peer asks for it, and the next piece is read (Prefetch)
// while the peer handles the block that just went out. Not thread-safe: its owner locks.
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace transfer {

class TSendFile {
public:
    static constexpr qsizetype kPieceBytes = 64 * 1024;

    // Opens the file to read from its start; false when it cannot be read.
    bool Open(const QString& path);
    // The file's size when it was opened.
    qint64 Size() const { return m_size; }
    // Back to the start of the file; false when it cannot seek.
    bool Rewind();
    // The next n bytes (at most kPieceBytes), valid until the next call; fewer when the
    // file ends early or cannot be read.
    QByteArrayView Take(qsizetype n);
    // Reads the next piece when fewer than n bytes are held.
    void Prefetch(qsizetype n);

private:
    qsizetype held() const { return m_piece.size() - m_at; }

    QFile m_file;
    qint64 m_size = 0;
    QByteArray m_piece; // bytes read and not yet taken start at m_at
    qsizetype m_at = 0;
};

} // namespace transfer
