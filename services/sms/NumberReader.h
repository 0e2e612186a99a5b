#pragma once
// Readers that pull telephone numbers out of any text (the clipboard, a file read as text):
// mobile numbers ("1", one of "3", "5", "8", nine digits) and fixed-line numbers ("0", a
// digit other than "0", nine digits, and a twelfth digit when one follows). Separators,
// letters and anything else break a number. TQvStringGroupReader also stores what it found
// into an address-book group.
#include <QString>
#include <QStringList>
#include <functional>

class TQvUserGroup;

class TQvStringReader {
public:
    virtual ~TQvStringReader() = default;

    QString Text;
    QStringList Numbers; // in the order found; a number found twice is listed twice
    QString LastNumber;
    int Position = 0;
    int Total = 0;
    int FoundCount = 0;
    bool Stopped = false;
    std::function<void(TQvStringReader&)> OnFinish;

    void SetData(const QString& text);
    void SetOnFinish(std::function<void(TQvStringReader&)> handler) { OnFinish = std::move(handler); }
    // Scans the text from its start and fires OnFinish once.
    void Execute();

protected:
    virtual void DoFinish();

private:
    void found(const QString& number);
};

class TQvStringGroupReader : public TQvStringReader {
public:
    // The group (opened by the caller, not owned) the numbers go into at the end.
    void SetGroup(TQvUserGroup* group) { m_group = group; }
    // The outcome of the store: customers added, -1 when it failed (Error says why).
    int Stored = 0;
    QString Error;

protected:
    void DoFinish() override;

private:
    TQvUserGroup* m_group = nullptr;
};

// A file's text for the readers (code page 936); false with error set when it cannot be
// read or is larger than maxBytes.
bool ReadNumberFile(const QString& path, QString* text, QString* error, qint64 maxBytes = 64LL << 20);
