/*
 * Hands out a file's bytes as views into one in-memory piece of up to kPieceBytes, refilled by a
 * single read. Open and Rewind empty the piece; Prefetch moves the bytes not yet taken to the
 * front and reads behind them; Take clamps the request, prefetches, then returns a view and moves
 * m_at past it. A view points into m_piece, so the next Prefetch or Take can move or overwrite its
 * bytes.
 */
#include "filetransfer/SendFile.h"

#include <cstring>

namespace transfer {

bool TSendFile::Open(const QString& path)
{
    m_file.close();
    m_file.setFileName(path);
    m_piece.clear();
    m_at = 0;
    // Unbuffered: the pieces are the buffer.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    m_size = m_file.size();
    return true;
}

bool TSendFile::Rewind()
{
    m_piece.clear();
    m_at = 0;
    return m_file.seek(0);
}

void TSendFile::Prefetch(qsizetype n)
{
    const qsizetype have = held();
    if (have >= n || !m_file.isOpen())
        return;
    // The bytes not taken yet move to the front; the piece fills up behind them.
    if (m_at > 0) {
        if (have > 0)
            std::memmove(m_piece.data(), m_piece.constData() + m_at, size_t(have));
        m_piece.resize(have);
        m_at = 0;
    }
    m_piece.resize(kPieceBytes);
    const qint64 got = m_file.read(m_piece.data() + have, kPieceBytes - have);
    // The piece keeps only what was really read: a read error (-1) or end of file (0) leaves just
    // the held bytes. Example: have 1000 and got 64536 give 65536.
    m_piece.resize(have + (got > 0 ? qsizetype(got) : 0));
}

QByteArrayView TSendFile::Take(qsizetype n)
{
    // A request larger than a piece could never be met from memory, so it is cut to one piece.
    n = qMin(n, kPieceBytes);
    Prefetch(n);
    const qsizetype count = qMin(n, held());
    const QByteArrayView out(m_piece.constData() + m_at, count);
    m_at += count;
    return out;
}

} // namespace transfer
