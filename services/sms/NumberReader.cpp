/*
 * Scans text for phone numbers with two small automata, one for mobile and one for fixed-line
 * numbers, run side by side over each character. TQvTool holds the shared state (text, position,
 * counts, elapsed time) and the optional callbacks; Execute calls OnStart once, OnProgress after
 * found numbers at most every 200 ms, OnTick after runs of idle characters, and OnFinish at the
 * end. TQvStringGroupReader stores the found numbers into its group before the base finish runs.
 * ScanNumbers and ReadNumberFile are the plain entry points for text and files.
 */
#include "services/sms/NumberReader.h"

#include "services/sms/Receivers.h"
#include "services/sms/UserGroup.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

quint64 MonotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // The timer starts on the first call; adding 1 keeps every reading above 0.
    return quint64(timer.elapsed()) + 1; // never 0, the "never called" tick
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The character classes per position (from 0) of the two automata.
bool MobileAccepts(int position, QChar c)
{
    switch (position) {
    case 0:
        return c == u'1';
    case 1:
        return c == u'3' || c == u'5' || c == u'8';
    default:
        return IsDigit(c);
    }
}

// Fixed numbers start "0", a nonzero digit, then digits; position 11, the optional twelfth
// character, accepts any code from 32 to 255.
bool FixedAccepts(int position, QChar c)
{
    switch (position) {
    case 0:
        return c == u'0';
    case 1:
        return c >= u'1' && c <= u'9';
    case 11:
        return c.unicode() >= 32 && c.unicode() <= 255;
    default:
        return IsDigit(c);
    }
}

} // namespace

TQvTool::TQvTool() : SizeUnit(QStringLiteral("字节")), TickCount(MonotonicMs) {}

void TQvTool::SetData(const QString& text)
{
    Text = text;
    Total = text.size();
}

void TQvTool::DoStart()
{
    if (OnStart)
        OnStart(*this);
}

void TQvTool::DoTick()
{
    if (OnTick)
        OnTick(*this);
}

void TQvTool::DoProgress()
{
    const quint64 now = TickCount();
    // Progress fires only when more than 200 ms have passed since the last progress call.
    if (now > LastProgressTick + 200) {
        LastProgressTick = now;
        if (OnProgress)
            OnProgress(*this);
    }
}

void TQvTool::DoFinish()
{
    if (OnFinish)
        OnFinish(*this);
}

QString TQvTool::GetSizeText() const
{
    const double n = double(Total);
    QString size;
    // Example: 2048 gives "2.000K"; 1024 or less is printed as a plain count.
    if (Total > 1073741824)
        size = QString::asprintf("%.3fG", n / 1073741824.0);
    else if (Total > 1048576)
        size = QString::asprintf("%.3fM", n / 1048576.0);
    else if (Total <= 1024)
        size = QString::number(Total);
    else
        size = QString::asprintf("%.3fK", n / 1024.0);
    return QStringLiteral("数据总量: ") + size + SizeUnit;
}

QString TQvTool::GetCountText() const
{
    return FoundCount < 1 ? QString() : QStringLiteral("号码总数:") + QString::number(FoundCount);
}

QString TQvTool::GetStateText() const
{
    if (Stopped)
        return QStringLiteral("执行完毕");
    if (Position == 0)
        return QStringLiteral("等待执行");
    return Position < Total ? QStringLiteral("正在执行") : QStringLiteral("执行完毕");
}

QString TQvTool::GetPercentText() const
{
    if (Total <= 0)
        return QStringLiteral("0%");
    // Integer division: 50 of 200 gives "25%".
    return QString::number(Position * 100 / Total) + u'%';
}

void TQvStringReader::Execute()
{
    ElapsedMs = 0;
    Position = 0;
    FoundCount = 0;
    Total = Text.size();
    // Ticks come after idle characters numbering a hundredth of the text, but at least 11: 500
    // characters give 11, 10000 give 100.
    const qint64 tickPeriod = std::max<qint64>(Total / 100, 11);
    QChar mobile[11];
    QChar fixed[12];
    int m = 0, f = 0;
    qint64 idle = 0;
    const QChar* text = Text.constData();

    DoStart();
    quint64 lastTick = TickCount();
    const auto found = [&](const QChar* digits, int length) {
        LastNumber = QString(digits, length);
        Numbers << LastNumber;
        idle = 0;
        ++FoundCount;
        const quint64 now = TickCount();
        // The clock is read again after the callback, so time spent in OnProgress is not counted
        // in ElapsedMs.
        ElapsedMs += qint64(now - lastTick);
        DoProgress();
        lastTick = TickCount();
    };

    while (!Stopped && Position < Total) {
        const QChar c = text[Position++];
        if (MobileAccepts(m, c)) {
            mobile[m++] = c;
            if (m == 11) {
                found(mobile, 11);
                // A full mobile number resets the automaton, so a twelfth digit starts a new
                // match.
                m = 0;
            }
        } else {
            // A rejected character resets the position to 0 without being tried as a new first
            // character.
            m = 0;
        }
        if (FixedAccepts(f, c)) {
            fixed[f++] = c;
            if (f == 11) {
                // Eleven characters make a number unless a twelfth digit follows.
                if (Position >= Total || !IsDigit(text[Position])) {
                    found(fixed, 11);
                    f = 0;
                }
            } else if (f == 12) {
                found(fixed, 12);
                f = 0;
            }
        } else {
            f = 0;
        }
        // Idle counts only characters where neither automaton is inside a number; a found number
        // also resets it.
        if (m == 0 && f == 0 && ++idle >= tickPeriod) {
            idle = 0;
            const quint64 now = TickCount();
            ElapsedMs += qint64(now - lastTick);
            DoTick();
            lastTick = TickCount();
        }
    }
    DoFinish();
}

namespace sms {

QStringList ScanNumbers(const QString& text)
{
    TQvStringReader reader;
    reader.SetData(text);
    reader.Execute();
    return reader.Numbers;
}

} // namespace sms

void TQvStringGroupReader::DoFinish()
{
    Stored = 0;
    Error.clear();
    // Storing happens before the base DoFinish so OnFinish already sees Stored and Error.
    if (m_group)
        Stored = m_group->ImportMobiles(Numbers, &Error);
    TQvStringReader::DoFinish();
}

bool ReadNumberFile(const QString& path, QString* text, QString* error, qint64 maxBytes,
                    const std::atomic<bool>* cancel)
{
    // The receiver-file limits apply, except the size cap and cancel flag, which the caller gives.
    tables::TLimits limits = sms::ReceiverFileLimits();
    limits.maxFileBytes = maxBytes;
    limits.cancel = cancel;
    std::optional<QString> read = sms::ReadReceiverFile(path, error, limits);
    if (!read)
        return false;
    *text = std::move(*read);
    return true;
}
