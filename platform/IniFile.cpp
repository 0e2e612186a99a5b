#include "platform/IniFile.h"

#include "platform/Gbk.h"
#include "platform/SafeWrite.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Windows drops one pair of matching quotes around a value when reading.
QString unquote(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// A control character (other than tab, and a lone carriage return a value of a file that keeps
// one in its line may hold) in a line: binary noise or a file of another kind.
bool hasControl(const QString& line)
{
    for (const QChar c : line)
        if ((c.unicode() < 0x20 && c != u'\t' && c != u'\r') || c.unicode() == 0x7F)
            return true;
    return false;
}

// The end of the text: what follows it holds nothing to read. Files cut short by a crash, or
// kept by some editors, end in NUL bytes or in the old end-of-file mark ^Z, with line breaks
// and blanks between.
qsizetype textEnd(const QByteArray& bytes)
{
    qsizetype end = bytes.size();
    while (end > 0) {
        const char c = bytes[end - 1];
        if (c != '\0' && c != '\x1A' && c != '\r' && c != '\n' && c != ' ' && c != '\t')
            break;
        --end;
    }
    return end;
}

// Code page 936, or UTF-8 when the file begins with the UTF-8 mark (as an editor saves it)
// and its text is UTF-8 indeed.
QString decodeText(QByteArrayView bytes)
{
    static const QByteArrayView kUtf8Mark("\xEF\xBB\xBF");
    if (!bytes.startsWith(kUtf8Mark))
        return gbk::decode(bytes.toByteArray());
    bytes = bytes.sliced(kUtf8Mark.size());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    return utf8.hasError() ? gbk::decode(bytes.toByteArray()) : text;
}

} // namespace

TIniFile::TIniFile(QString path, TLoneCr loneCr) : m_path(std::move(path))
{
    load(loneCr);
}

void TIniFile::load(TLoneCr loneCr)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    bool damaged = false;
    bool inQuotes = false; // a quoted value an older writer split over lines goes on up to a quote
    Section* current = nullptr;
    for (const QString& line : TextLines(bytes, loneCr)) {
        const QString trimmed = line.trimmed();
        const bool continued = inQuotes;
        if (continued)
            inQuotes = !trimmed.contains(u'"');
        if (hasControl(line)) { // not read: written back, it would leave the file damaged
            damaged = true;
            if (trimmed.startsWith(u'['))
                current = nullptr;
            continue;
        }
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            current = findSection(name);
            if (!current) {
                m_sections.push_back({name, {}});
                current = &m_sections.back();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        if (eq < 0 && !continued && !trimmed.startsWith(u'#'))
            damaged = true; // a cut line, or text that is no INI
        if (!continued && value.startsWith(u'"') && value.indexOf(u'"', 1) < 0)
            inQuotes = true;
        if (!current || key.isEmpty())
            continue;
        bool replaced = false;
        for (Entry& e : current->entries) {
            if (sameName(e.key, key)) {
                replaced = true; // the first occurrence wins, as Windows reads it
                break;
            }
        }
        if (!replaced)
            current->entries.push_back({key, value});
    }
    if (damaged)
        m_damagedDigest = digestOf(bytes);
}

QStringList TIniFile::TextLines(const QByteArray& bytes, TLoneCr loneCr)
{
    const QString text = decodeText(QByteArrayView(bytes).first(textEnd(bytes)));
    // A settings file ends a line at a lone CR too: lines an editor or another program wrote
    // with other line ends than the rest are lines all the same. A file whose values may hold
    // a lone CR keeps it inside its line unless the file has no LF at all.
    const bool crEnds = loneCr == TLoneCr::EndsLine || !text.contains(u'\n');
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' &&
            !(text[i] == u'\r' && (crEnds || (i + 1 < text.size() && text[i + 1] == u'\n'))))
            continue;
        lines << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

QString TIniFile::DamagedCopyName(const QString& path)
{
    return safewrite::UnusedName(path + QStringLiteral(".damaged"));
}

bool TIniFile::keepDamagedFile()
{
    if (m_damagedDigest.isEmpty())
        return true;
    QFile file(m_path);
    // Written again since it was read (by another object): that content is no longer the
    // damaged one.
    if (file.open(QIODevice::ReadOnly) && digestOf(file.readAll()) == m_damagedDigest) {
        file.close();
        if (!safewrite::CopyFile(m_path, DamagedCopyName(m_path)))
            return false;
    }
    m_damagedDigest.clear();
    return true;
}

bool TIniFile::save()
{
    if (!keepDamagedFile())
        return false;
    QString text;
    for (const Section& s : m_sections) {
        text += QStringLiteral("[") + s.name + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries)
            text += e.key + u'=' + e.value + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    return safewrite::WriteFile(m_path, gbk::encode(text));
}

const TIniFile::Section* TIniFile::findSection(const QString& name) const
{
    for (const Section& s : m_sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::findSection(const QString& name)
{
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (sameName(e.key, key))
                return unquote(e.value);
    return def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const QString text = ReadString(section, key).trimmed();
    bool ok = false;
    int value = text.startsWith(u"0x", Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok);
    return ok ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) == 1;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Section* s = findSection(section);
    if (!s) {
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    bool found = false;
    for (Entry& e : s->entries) {
        if (sameName(e.key, key)) {
            e.value = value;
            found = true;
            break;
        }
    }
    if (!found)
        s->entries.push_back({key, value});
    return save();
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (sameName(e.key, key))
                return true;
    return false;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const Section& s : m_sections)
        names << s.name;
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            keys << e.key;
    return keys;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const
{
    QStringList lines;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            lines << e.key + u'=' + e.value;
    return lines;
}

bool TIniFile::EraseSection(const QString& section)
{
    const auto before = m_sections.size();
    std::erase_if(m_sections, [&](const Section& s) { return sameName(s.name, section); });
    return before == m_sections.size() || save();
}

bool TIniFile::DeleteKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    if (!s)
        return true;
    const auto before = s->entries.size();
    std::erase_if(s->entries, [&](const Entry& e) { return sameName(e.key, key); });
    return before == s->entries.size() || save();
}
