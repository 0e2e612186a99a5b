/*
 * Holds the server list as five parallel string lists plus Count. Add grows them all together and
 * Clear empties them all, so index i names one server in each list. Parse reads the text form.
 * LoadFromFile reads raw bytes, strips the line end, unscrambles them with ScrambleText and
 * decodes code page 936 before parsing. SaveToFile does the reverse of that on ToText.
 * FillSignInServerList chooses between the gateway, the file and the built-in list.
 */
#include "core/SeverInfo.h"

#include "core/u_Utils.h"
#include "platform/Gbk.h"
#include "platform/SafeWrite.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kTestMark = QStringLiteral("测试");

// Removes every byte up to 0x20 (space and control characters) at both ends, e.g. "\r\n abc \n"
// gives "abc".
QByteArray trimBlanksAndControls(const QByteArray& bytes)
{
    qsizetype start = 0;
    qsizetype end = bytes.size();
    while (start < end && uchar(bytes[start]) <= 0x20)
        ++start;
    while (end > start && uchar(bytes[end - 1]) <= 0x20)
        --end;
    return bytes.mid(start, end - start);
}

} // namespace

// An existing file is not read here; the caller has to call LoadFromFile.
TSeverInfo::TSeverInfo(QString fileName) : FileName(std::move(fileName))
{
    if (!QFileInfo::exists(FileName))
        Parse(QString::fromUtf8(BuiltInList));
}

// Parts after the third are ignored, so "a:b:c:d" adds name a, host b and port c.
bool TSeverInfo::Parse(const QString& text)
{
    Clear();
    bool complete = true;
    for (const QString& item : SplitString(text, QStringLiteral(";"))) {
        const QStringList parts = SplitString(item, QStringLiteral(":"));
        if (parts.size() < 3) {
            complete = false;
            break;
        }
        Add(parts[0], parts[1], parts[2]);
    }
    Count = int(Names.size());
    return complete;
}

bool TSeverInfo::LoadFromFile()
{
    QFile file(FileName);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        return true; // unreadable: like an unparsable file, the list keeps what it had
    const QByteArray raw = file.readAll();
    // The file ends with the CR LF the writer adds; a hand-made file may end with a
    // lone line feed or carriage return, or nothing.
    QByteArray body = raw;
    // The line end is removed before unscrambling, because the bytes before it are scrambled.
    if (body.endsWith("\r\n"))
        body.chop(2);
    else if (body.endsWith('\n') || body.endsWith('\r'))
        body.chop(1);
    // When the first parse fails, a second try uses the raw bytes with blanks and controls trimmed
    // at both ends. Its result is not checked, and each parse starts with Clear.
    if (!Parse(gbk::decode(ScrambleText(body))))
        Parse(gbk::decode(ScrambleText(trimBlanksAndControls(raw))));
    return true;
}

QString TSeverInfo::ToText() const
{
    QString text;
    // Bounded by Count and all three list sizes, so lists of unequal length cannot be overrun.
    for (int i = 0; i < Count && i < Names.size() && i < Hosts.size() && i < Ports.size(); ++i) {
        if (Names[i].contains(kTestMark))
            continue;
        text += u';' + Names[i] + u':' + Hosts[i] + u':' + Ports[i];
    }
    // Each entry starts with ';', and mid(1) drops the first one; an empty list gives an empty
    // text.
    return text.mid(1);
}

bool TSeverInfo::SaveToFile() const
{
    return safewrite::WriteFile(FileName, ScrambleText(gbk::encode(ToText())) + "\r\n");
}

void TSeverInfo::SetProbeResult(int index, qint64 milliseconds, int result)
{
    // Only ProbeTimes is checked; Add and Clear keep ProbeResults the same length.
    if (index < 0 || index >= ProbeTimes.size())
        return;
    ProbeTimes[index] = QString::number(milliseconds);
    ProbeResults[index] = QString::number(result);
}

void TSeverInfo::Clear()
{
    Names.clear();
    Hosts.clear();
    Ports.clear();
    ProbeTimes.clear();
    ProbeResults.clear();
    Count = 0;
}

void TSeverInfo::Add(const QString& name, const QString& host, const QString& port)
{
    Names.append(name);
    Hosts.append(host);
    Ports.append(port);
    ProbeTimes.append(QStringLiteral("0"));
    ProbeResults.append(QStringLiteral("0"));
    Count = int(Names.size());
}

// LoadFromFile returns false only for a missing file, so an unreadable or unparsable file never
// falls back to the built-in list.
void FillSignInServerList(TSeverInfo& list, bool useGate, const QString& gateIp, int gatePort)
{
    list.Clear();
    if (useGate)
        list.Add(QString(), gateIp, QString::number(gatePort));
    else if (!list.LoadFromFile())
        list.Parse(QString::fromUtf8(TSeverInfo::BuiltInList));
}
