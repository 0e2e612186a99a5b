// TColumnStore: chunks mapped with their pages present, kept for reuse (ColumnStore.h).
#include "services/addressbook/ColumnStore.h"

#include <algorithm>
#include <mutex>
#include <sys/mman.h>
#include <utility>

namespace {

// The first chunk is small (most books are), the next ones double up to the largest.
constexpr size_t kFirstChunk = size_t(64) << 10;
constexpr size_t kLargestChunk = size_t(2) << 20;
constexpr size_t kPage = 4096;
// What a thread keeps of the chunks freed on it, for its next stores.
constexpr size_t kKeptBytes = size_t(32) << 20;

struct TMemory {
    char* data = nullptr;
    size_t size = 0;
    bool mapped = false; // else from new[]
};

void release(const TMemory& m)
{
    if (m.mapped)
        munmap(m.data, m.size);
    else
        delete[] m.data;
}

// The chunks freed, kept for the next stores. A read that comes again (a reload) finds its
// memory in place of new pages, which cost a fault each when first written. One pool for
// every thread: a book's rows are read on its reader thread and freed on the main thread.
class TSpareChunks {
public:
    void Keep(const TMemory& m)
    {
        {
            const std::lock_guard lock(m_lock);
            if (m.mapped && m_bytes + m.size <= kKeptBytes) {
                m_chunks.push_back(m);
                m_bytes += m.size;
                return;
            }
        }
        release(m);
    }
    // The smallest chunk kept that holds that many bytes.
    bool Take(size_t least, TMemory* out)
    {
        const std::lock_guard lock(m_lock);
        auto best = m_chunks.end();
        for (auto it = m_chunks.begin(); it != m_chunks.end(); ++it)
            if (it->size >= least && (best == m_chunks.end() || it->size < best->size))
                best = it;
        if (best == m_chunks.end())
            return false;
        *out = *best;
        m_bytes -= best->size;
        m_chunks.erase(best);
        return true;
    }
    void Free()
    {
        std::vector<TMemory> chunks;
        {
            const std::lock_guard lock(m_lock);
            chunks.swap(m_chunks);
            m_bytes = 0;
        }
        for (const TMemory& m : chunks)
            release(m);
    }

private:
    std::mutex m_lock;
    std::vector<TMemory> m_chunks;
    size_t m_bytes = 0;
};

// Never destroyed: stores may still free chunks while the program ends.
TSpareChunks& spare()
{
    static auto* const pool = new TSpareChunks;
    return *pool;
}

TMemory make(size_t size)
{
    TMemory m;
    if (spare().Take(size, &m))
        return m;
    m.size = (size + kPage - 1) / kPage * kPage;
    void* p =
        mmap(nullptr, m.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p != MAP_FAILED) {
        m.data = static_cast<char*>(p);
        m.mapped = true;
    } else {
        m.data = new char[m.size];
    }
    return m;
}

} // namespace

void TColumnStore::FreeSpare()
{
    spare().Free();
}

struct TColumnStore::TChunk {
    TMemory memory;
    size_t used = 0;

    explicit TChunk(const TMemory& m) : memory(m) {}
    TChunk(const TChunk&) = delete;
    TChunk& operator=(const TChunk&) = delete;
    ~TChunk() { spare().Keep(memory); }
};

TColumnStore::TColumnStore(TColumnStore&& other) noexcept
    : m_chunks(std::exchange(other.m_chunks, {})), m_open(other.m_open),
      m_hasOpen(std::exchange(other.m_hasOpen, false)), m_shared(std::exchange(other.m_shared, nullptr)),
      m_sharedAt(std::exchange(other.m_sharedAt, {}))
{
}

TColumnStore& TColumnStore::operator=(TColumnStore&& other) noexcept
{
    if (this != &other) {
        m_chunks = std::exchange(other.m_chunks, {});
        m_open = other.m_open;
        m_hasOpen = std::exchange(other.m_hasOpen, false);
        m_shared = std::exchange(other.m_shared, nullptr);
        m_sharedAt = std::exchange(other.m_sharedAt, {});
    }
    return *this;
}

TColumnStore::~TColumnStore() = default;

void TColumnStore::Clear()
{
    m_chunks.clear();
    m_hasOpen = false;
    m_shared = nullptr;
    m_sharedAt.clear();
}

char* TColumnStore::Append(size_t bytes, qsizetype* place)
{
    if (!m_hasOpen || m_chunks[m_open]->memory.size - m_chunks[m_open]->used < bytes) {
        const size_t next =
            m_hasOpen ? std::min(m_chunks[m_open]->memory.size * 2, kLargestChunk) : kFirstChunk;
        m_chunks.push_back(std::make_shared<TChunk>(make(std::max(bytes, next))));
        m_open = m_chunks.size() - 1;
        m_hasOpen = true;
    }
    TChunk& c = *m_chunks[m_open];
    *place = PlaceOf(m_open, c.used);
    char* at = c.memory.data + c.used;
    c.used += bytes;
    return at;
}

qsizetype TColumnStore::Share(const TColumnStore& other, qsizetype place)
{
    const size_t chunk = size_t(place >> 32);
    if (place < 0 || chunk >= other.m_chunks.size())
        return -1;
    if (m_shared != &other) {
        m_shared = &other;
        m_sharedAt.assign(other.m_chunks.size(), -1);
    }
    if (m_sharedAt[chunk] < 0) {
        m_chunks.push_back(other.m_chunks[chunk]);
        m_sharedAt[chunk] = qint32(m_chunks.size() - 1);
    }
    return PlaceOf(size_t(m_sharedAt[chunk]), size_t(place & 0xffffffff));
}

QByteArrayView TColumnStore::Chunk(size_t i) const
{
    const TChunk& c = *m_chunks[i];
    return {c.memory.data, qsizetype(c.used)};
}

QByteArrayView TColumnStore::From(qsizetype place) const
{
    const size_t chunk = size_t(place >> 32);
    const size_t offset = size_t(place & 0xffffffff);
    if (place < 0 || chunk >= m_chunks.size() || offset > m_chunks[chunk]->used)
        return {};
    return {m_chunks[chunk]->memory.data + offset, qsizetype(m_chunks[chunk]->used - offset)};
}
