#pragma once
// The update file list "files.ini" (code page 936 INI): section "list" key "Count",
// and one section "Item<n>" per item, n from 1 to Count.
#include <QString>
#include <optional>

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

class TUpdateList {
public:
    explicit TUpdateList(QString path);
    // False when the file does not exist.
    bool Exists() const;
    int Count() const;
    TUpdateItem Item(int number) const;
    bool WriteUpdated(int number, int value);
    bool WriteNeedExecute(int number, int value);

private:
    QString m_path;
};

// Joins a relative path of the list (either separator) to a folder ending with '/'.
// Empty for an absolute path, a drive, or a path with a ".." component: the list may
// only name files inside the folder.
QString SafeJoin(const QString& folder, const QString& relative);
