/*
 * Keeps an ordered key-to-handle registry and a list of decimal handle texts, plus one global
 * pointer to the running program's registry.
 */
#include "platform/WindowRegistry.h"

namespace {
TWindowRegistry* g_openWindows = nullptr;
} // namespace

TWindowRegistry* OpenWindowsRegistry()
{
    return g_openWindows;
}

void SetOpenWindowsRegistry(TWindowRegistry* registry)
{
    g_openWindows = registry;
}

void TWindowRegistry::Add(const QString& key, HWND handle)
{
    // A replaced key keeps its first position in m_keys; only a new key is appended.
    if (!m_index.contains(key))
        m_keys << key;
    m_index.insert(key, handle);
}

HWND TWindowRegistry::Find(const QString& key) const
{
    return m_index.value(key, 0);
}

QString TWindowRegistry::Value(const QString& key) const
{
    auto it = m_index.constFind(key);
    return it == m_index.constEnd() ? QString() : QString::number(it.value());
}

void TWindowRegistry::Remove(const QString& key)
{
    if (m_index.remove(key))
        m_keys.removeOne(key);
}

void TWindowRegistry::Remove(const QString& key, HWND handle)
{
    // Removes only while the key still maps to this handle, so closing an older window does not
    // drop the line of a newer one under the same key; handle 0 is refused.
    if (m_index.value(key, 0) == handle && handle != 0)
        Remove(key);
}

void TWindowRegistry::RemoveHandle(HWND handle)
{
    // Iterates over a copy because Remove edits m_keys.
    for (const QString& key : QStringList(m_keys))
        Remove(key, handle);
}

QStringList TWindowRegistry::Keys() const
{
    return m_keys;
}

void TWindowRegistry::Clear()
{
    m_keys.clear();
    m_index.clear();
}

void THandleList::Add(HWND handle)
{
    // Stored as decimal text, e.g. handle 4097 as "4097"; a duplicate is not added again.
    const QString text = QString::number(handle);
    if (!m_handles.contains(text))
        m_handles << text;
}

void THandleList::Remove(HWND handle)
{
    m_handles.removeAll(QString::number(handle));
}
