#pragma once
// The customer field catalogue: table UserFieldsEx of the per-account database, one row per
// column of 用户表 with its caption, its place in lists and its place in forms. Windows that
// show customers, fill placeholders from them or import them read the fields from here.
// Loaded once per sign-in by TQvDatabase::OpenUser; read on the main thread.
#include <QString>
#include <memory>
#include <vector>

class TQvDatabase;

struct TQvFieldItem {
    int id = 0;
    QString FieldName;  // the column of 用户表
    QString UI_Caption; // the caption shown (and the placeholder name)
    int FieldType = 0;
    int FieldLength = 0;
    bool EnableInList = false;
    bool preload = false; // EnablePreLoad, or shown in lists
    int UI_PX = 0;
    int UI_PY = 0;
    int UI_Width = 0;
    int ListWidth = 60;
    int ListIndex = 0; // 0 whenever the field is not in lists
    int ListAlign = 0;
    bool ListAutoWidth = false;
};

class TQvFieldsAdmin {
public:
    explicit TQvFieldsAdmin(TQvDatabase* db) : m_db(db) {}

    // Reads the catalogue again: list fields by their list position first, then the others
    // by id. A catalogue without 农历生日 gets the row first. Errors leave it empty.
    void Load();
    int Count() const { return int(m_items.size()); }
    // nullptr outside 0..Count()-1.
    const TQvFieldItem* Items(int index) const;
    // The field of that column name, letter case ignored; nullptr when there is none.
    const TQvFieldItem* FindByName(const QString& name) const;

private:
    TQvDatabase* m_db;
    std::vector<TQvFieldItem> m_items;
};
