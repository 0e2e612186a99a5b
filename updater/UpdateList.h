#pragma once
// The update file list "files.ini" (code page 936 INI): section "list" key "Count",
// and one section "Item<n>" per item, n from 1 to Count.
#include "platform/IniFile.h"

#include <QString>

struct TUpdateItem {
    int Number = 0;
    QString Src;
    QString Dst;
    int Type = 0;
    int Downloaded = 0;
    int Updated = 0;
    int NeedExecuteAfterUpdate = 0;
    QString Description;
    QString Sha256; // optional; empty when the list gives none
};

enum TItemType { itCopy = 0, itUnpack = 1, itRegister = 2, itOpen = 3, itBackup = 4 };

// The list is read once when the object is made; writes go to the file at once.
class TUpdateList {
public:
    // More items than any real list holds; a larger Count is cut to this.
    static constexpr int MaxItems = 10000;

    explicit TUpdateList(const QString& path);
    // False when the file does not exist.
    bool Exists() const;
    int Count() const;
    TUpdateItem Item(int number) const;
    bool WriteUpdated(int number, int value);
    bool WriteNeedExecute(int number, int value);

private:
    TIniFile m_ini;
};

// Joins a relative path of the list (either separator) to a folder ending with '/'.
// Empty for an absolute path, a drive, or a path with a ".." component: the list may
// only name files inside the folder.
QString SafeJoin(const QString& folder, const QString& relative);
