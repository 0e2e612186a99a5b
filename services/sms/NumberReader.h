#pragma once
// Readers that pull telephone numbers out of any text the user brings in (the clipboard, a
// file read as text, copied spreadsheet cells). TQvTool is the small base: the source text,
// the numbers found, progress counters, four events and four display texts. TQvStringReader
// scans with two automata, one for mobile numbers and one for fixed-line numbers, in one pass.
// TQvStringGroupReader also stores what it found into an address-book group.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class TQvUserGroup;

class TQvTool {
public:
    using TEvent = std::function<void(TQvTool& sender)>;

    TQvTool();
    virtual ~TQvTool() = default;

    QString Text;
    QString LastNumber;
    QStringList Numbers; // in order of finding; a number found twice is listed twice
    qint64 Position = 0;
    qint64 Total = 0;
    int FoundCount = 0;
    qint64 ElapsedMs = 0;
    quint64 LastProgressTick = 0;
    bool Stopped = false;
    QString SizeUnit;

    TEvent OnFinish, OnStart, OnProgress, OnTick;
    // Milliseconds of a monotonic clock; replaceable for tests.
    std::function<quint64()> TickCount;

    virtual void SetData(const QString& text);
    void SetOnFinish(TEvent handler) { OnFinish = std::move(handler); }
    virtual void DoStart();
    virtual void DoTick();
    // Fires OnProgress at most once every 200 ms.
    virtual void DoProgress();
    virtual void DoFinish();
    virtual void Execute() {}

    virtual QString GetSizeText() const;
    virtual QString GetCountText() const;
    virtual QString GetStateText() const;
    virtual QString GetPercentText() const;
};

class TQvStringReader : public TQvTool {
public:
    // Scans Text from the start to the end (or until Stopped), then fires OnFinish.
    void Execute() override;
};

class TQvStringGroupReader : public TQvStringReader {
public:
    // The group (opened by the caller, not owned) the numbers go into at the end.
    void SetGroup(TQvUserGroup* group) { m_group = group; }
    // The outcome of the store: customers added, -1 when it failed (Error says why).
    int Stored = 0;
    QString Error;

    void DoFinish() override;

private:
    TQvUserGroup* m_group = nullptr;
};

// A file's text for the readers, as the workbench reads a receiver file (sms::ReadReceiverFile):
// a workbook gives the text of every sheet through the table readers, any other file its text
// in the encoding told as the table readers tell it (UTF-16/32, UTF-8, else code page 936);
// false with error set when it cannot be read, is refused or is larger than maxBytes. cancel
// (when given) stops it once set.
bool ReadNumberFile(const QString& path, QString* text, QString* error, qint64 maxBytes = 64LL << 20,
                    const std::atomic<bool>* cancel = nullptr);

namespace sms {

// The numbers a reader finds in text, in order of finding (repeats kept).
QStringList ScanNumbers(const QString& text);

} // namespace sms
