#pragma once
// Name=value registries of open windows: OpenWindows maps a key (contact id, meeting
// id, department key, window caption) to the decimal handle of the one window open
// for it; TalkWindowHandles lists the decimal handles of all open chat windows.
// Both are used on the main thread only.
#include "platform/WindowMessages.h"

#include <QHash>
#include <QString>
#include <QStringList>

class TWindowRegistry {
public:
    // Adds or replaces the line "key=handle".
    void Add(const QString& key, HWND handle);
    // The handle registered under key, 0 when none.
    HWND Find(const QString& key) const;
    QString Value(const QString& key) const;
    bool Contains(const QString& key) const { return m_index.contains(key); }
    // Removes the line of key (any handle) / the line "key=handle" exactly.
    void Remove(const QString& key);
    void Remove(const QString& key, HWND handle);
    // Removes every line naming this handle.
    void RemoveHandle(HWND handle);
    QStringList Keys() const;
    int Count() const { return int(m_keys.size()); }
    void Clear();

private:
    QStringList m_keys; // in order of registration
    QHash<QString, HWND> m_index;
};

// The OpenWindows registry of the running program, nullptr while there is none. The data
// module provides it for its lifetime; single-instance windows register in it.
TWindowRegistry* OpenWindowsRegistry();
void SetOpenWindowsRegistry(TWindowRegistry* registry);

class THandleList {
public:
    void Add(HWND handle);
    void Remove(HWND handle);
    bool Contains(HWND handle) const { return m_handles.contains(QString::number(handle)); }
    // Decimal handle texts, in order of registration.
    const QStringList& Items() const { return m_handles; }
    int Count() const { return int(m_handles.size()); }
    void Clear() { m_handles.clear(); }

private:
    QStringList m_handles;
};
