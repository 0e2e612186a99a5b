#pragma once
// The phrase library of data/data.mdb: categories (短语分类表) and phrases (常用短语表), matched
// by category name. Every statement binds its values. Plain logic over the database layer.
#include <QList>
#include <QString>
#include <QStringList>

class TQvDatabase;

namespace sms {

struct TPhrase {
    qint64 Id = 0;
    QString Text;
    QString Author;
    QString Count; // empty when null
};

enum class TNameCheck { Ok, Empty, Exists, Failed };

class TPhrases {
public:
    TPhrases(TQvDatabase& db, QString connection) : m_db(db), m_connection(std::move(connection)) {}

    // Creates the tables when the file is missing, drops the categories named "常用_...",
    // and makes sure "生日祝福" exists.
    bool Prepare();
    QStringList Categories();
    QList<TPhrase> Phrases(const QString& category);
    TNameCheck AddCategory(const QString& name);
    TNameCheck RenameCategory(const QString& from, const QString& to);
    bool DeleteCategory(const QString& name);
    bool SavePhrase(qint64 id, const QString& text);
    bool DeletePhrase(qint64 id);
    // The phrase was picked: its send counter goes up (nothing for id 0).
    void CountUse(qint64 id);
    // For tests and demo data.
    bool AddPhrase(const QString& category, const QString& text, const QString& author = {});

private:
    bool Exists(const QString& name);
    TQvDatabase& m_db;
    QString m_connection;
};

} // namespace sms
