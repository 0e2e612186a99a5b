#pragma once
// The program's file log: one line per call, "date time<TAB> text<CR><LF>". Lines are handed
// to a writer thread that keeps the file open and appends whatever has come since its last
// write in one go, so a caller never waits for the disk and a burst costs one write. Before
// each write it checks that the file on disk is still the one it holds open (a moved or
// deleted log is created anew), and a file grown past 1048576 bytes is emptied before the
// next line is written. A crash loses at most the lines of the last moment; ending the
// object (at the program's exit) writes everything first. Never pass a password or key.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class TWriteLog {
public:
    static constexpr qint64 MaxSize = 1048576;
    // How long the writer lets a burst of lines gather before it writes them.
    static constexpr int GatherMs = 50;

    // The log beside the running program: its name with the extension replaced by
    // ".log" and "od" appended (tavimouc -> tavimouc.logod).
    TWriteLog();
    explicit TWriteLog(QString path);
    ~TWriteLog();
    TWriteLog(const TWriteLog&) = delete;
    TWriteLog& operator=(const TWriteLog&) = delete;

    void Add(const QString& text);
    // Several lines with one time, handed over together (a thread that logs a line for each
    // packet of a burst takes the log's lock once, not once a line).
    void AddLines(const QStringList& texts);
    // Waits until every line added before the call is in the file (or was dropped because
    // the file could not be opened).
    void Flush();
    const QString& FileName() const { return m_path; }

    // The log file name for a program file path.
    static QString LogNameFor(const QString& programPath);

private:
    void Run();
    void WriteOut(const std::vector<QByteArray>& lines);
    bool EnsureOpen();

    QString m_path;
    std::mutex m_lock;
    std::condition_variable m_wake;    // lines wait, or the log ends
    std::condition_variable m_written; // the writer finished a batch
    std::vector<QByteArray> m_pending;
    quint64 m_added = 0;
    quint64 m_done = 0;
    bool m_stop = false;
    int m_flushing = 0; // callers waiting in Flush
    std::thread m_writer;
    int m_fd = -1; // the writer thread's
};

// The one program log, made on first use.
TWriteLog& AppLog();
// Packet traces ("send: ", "accept: ") are written (on for the whole run).
inline constexpr bool TraceEnabled = true;
