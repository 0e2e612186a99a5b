#pragma once
// Bytes kept for later in a few large chunks, each piece whole in one chunk and found again
// by its place. The chunks are mapped with their pages in one call (a page first touched one
// at a time costs a fault each, far more than the bytes copied into it), and a chunk freed
// is kept for the next store. A store may share a piece of another store: it then holds
// that store's chunk, whose bytes never change once written.
#include <QByteArrayView>
#include <QtGlobal>
#include <cstddef>
#include <memory>
#include <vector>

class TColumnStore {
public:
    TColumnStore() = default;
    TColumnStore(TColumnStore&& other) noexcept;
    TColumnStore& operator=(TColumnStore&& other) noexcept;
    TColumnStore(const TColumnStore&) = delete;
    TColumnStore& operator=(const TColumnStore&) = delete;
    ~TColumnStore();

    // Room for a piece of that size: where to write it; place = where it is found again.
    char* Append(size_t bytes, qsizetype* place);
    // The place here of the piece other holds at its place, without a copy.
    qsizetype Share(const TColumnStore& other, qsizetype place);
    // The bytes from the place to the end of what its chunk holds; empty for a bad place.
    QByteArrayView From(qsizetype place) const;
    // The chunks in order, each as far as it is filled.
    size_t ChunkCount() const { return m_chunks.size(); }
    QByteArrayView Chunk(size_t i) const;
    // The place of the byte at offset in the chunk.
    static qsizetype PlaceOf(size_t chunk, size_t offset)
    {
        return qsizetype(chunk) << 32 | qsizetype(offset);
    }
    bool IsEmpty() const { return m_chunks.empty(); }
    void Clear();
    // Frees the chunks kept for reuse.
    static void FreeSpare();

    struct TChunk;

private:
    std::vector<std::shared_ptr<TChunk>> m_chunks;
    size_t m_open = 0; // the chunk Append fills, when m_hasOpen
    bool m_hasOpen = false;
    const TColumnStore* m_shared = nullptr; // the store Share took pieces from
    std::vector<qint32> m_sharedAt;         // its chunks' places here (-1: not yet)
};
