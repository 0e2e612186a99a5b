#pragma once
// The program's file log: one line per call, "date time<TAB> text<CR><LF>", appended
// under a lock. The file is opened and closed around every line, so it may be moved or
// deleted while the program runs; once it has grown past 1048576 bytes it is emptied
// before the next line is written. Never pass a password or key to it.
#include <QMutex>
#include <QString>

class TWriteLog {
public:
    static constexpr qint64 MaxSize = 1048576;

    // The log beside the running program: its name with the extension replaced by
    // ".log" and "od" appended (tavimouc -> tavimouc.logod).
    TWriteLog();
    explicit TWriteLog(QString path);

    void Add(const QString& text);
    const QString& FileName() const { return m_path; }

    // The log file name for a program file path.
    static QString LogNameFor(const QString& programPath);

private:
    QString m_path;
    QMutex m_lock;
};

// The one program log, made on first use.
TWriteLog& AppLog();
// Packet traces ("send: ", "accept: ") are written (on for the whole run).
inline constexpr bool TraceEnabled = true;
