/*
 * Holds one process-wide list of external table readers behind one mutex. Registering appends,
 * unregistering drops every entry that is the same shared pointer, and a lookup walks the list in
 * order and returns the first reader whose Accepts is true.
 */
#include "core/JetSqlExternal.h"

#include <QMutex>
#include <algorithm>

namespace jetsql {

namespace {

QMutex& registryLock()
{
    static QMutex lock;
    return lock;
}

std::vector<std::shared_ptr<TExternalSource>>& registry()
{
    static std::vector<std::shared_ptr<TExternalSource>> sources;
    return sources;
}

} // namespace

bool TExternalSource::Store(const TExternalRef& ref, const TExternalTable&, QString* error)
{
    if (error)
        *error = QStringLiteral("writing to %1 is not supported")
                     .arg(ref.provider.isEmpty() ? ref.database : ref.provider);
    return false;
}

void RegisterExternalSource(std::shared_ptr<TExternalSource> source)
{
    if (!source)
        return;
    QMutexLocker guard(&registryLock());
    registry().push_back(std::move(source));
}

void UnregisterExternalSource(const std::shared_ptr<TExternalSource>& source)
{
    QMutexLocker guard(&registryLock());
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), source), r.end());
}

std::shared_ptr<TExternalSource> FindExternalSource(const TExternalRef& ref)
{
    QMutexLocker guard(&registryLock());
    // Accepts runs with the lock held, so it must not register or unregister a reader, which would
    // block on the same non-recursive mutex.
    for (const auto& s : registry())
        if (s->Accepts(ref))
            return s;
    return nullptr;
}

} // namespace jetsql
