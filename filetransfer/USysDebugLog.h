#pragma once
// The transfer library's debug log: "date time<TAB> text" CR LF lines, the file emptied
// once it passes 1 MiB. Writers on any thread are serialised.
#include <QMutex>
#include <QString>

namespace transfer {

class TSysDebugLog {
public:
    explicit TSysDebugLog(QString path = {});
    void SetPath(const QString& path);
    QString Path() const;
    void WriteDebugLog(const QString& text);

private:
    mutable QMutex m_lock;
    QString m_path;
};

} // namespace transfer
