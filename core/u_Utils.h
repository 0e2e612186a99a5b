#pragma once
// Small routines many parts of the program share: text, the scrambler of stored
// secrets, whole-file helpers, the delimited-text loader, and process and system
// helpers. They keep no state of their own beyond constant tables. Failures are
// reported through results; nothing here throws.
//
// Routines that need a display (clipboard, windows under the mouse) are in
// platform/ui/u_UtilsGui.h.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

class QIODevice;
class QImage;

// ---------------------------------------------------------------- text

// The scrambler key: 16 bytes, read from config/Im.ini, section CurrentConfig, key
// ScrambleKey (32 hexadecimal digits). A missing or malformed value gives the default
// key. The default key consists of control bytes (0x01..0x1F without tab, LF, VT, FF
// and CR), so a scrambled printable or double-byte character never becomes a line
// break or a NUL byte.
QByteArray ScrambleKey();
QByteArray DefaultScrambleKey();
// Byte i of the result is byte i of text XOR byte (i mod 16) of the key. Applying it
// twice gives the input back. The one-argument form uses ScrambleKey().
QByteArray ScrambleText(const QByteArray& text);
QByteArray ScrambleText(const QByteArray& text, const QByteArray& key);

// Every single quote doubled, for use inside a quoted SQL literal.
QString QuoteSqlText(const QString& text);
inline QString IfThenStr(bool flag, const QString& a, const QString& b)
{
    return flag ? a : b;
}

// Cuts text at each delimiter: every piece that ends at a delimiter is trimmed of
// blanks and control characters, the rest after the last delimiter is kept unchanged.
// The empty text gives one empty entry. Clears list first; returns the entry count.
int SplitString(const QString& text, const QString& delimiter, QStringList& list);
QStringList SplitString(const QString& text, const QString& delimiter);

// The text between the first "<tag>" and the first "</tag>"; empty when either is
// missing or the closing tag comes first. No parsing and no entity decoding.
QString GetXmlTagText(const QString& xml, const QString& tag);

// The whole content of a stream (read from its start) as code page 936 text.
QString StreamToString(QIODevice& stream);
// True when the text is a date written year-month-day with "-" (four-digit year,
// month and day with one or two digits).
bool IsValidDateText(const QString& text);
// The integer value of a variant, or def when it is null, invalid or not a number.
int VariantToIntDef(const QVariant& value, int def);

// Decides whether a text starts with a Chinese personal name (surname from the
// built-in lists followed by at most two characters). name and rest receive the name
// and the text after the character that ended it. A double-byte character is never
// cut in two.
bool SplitChineseName(const QString& text, QString& name, QString& rest);

// ---------------------------------------------------------------- files

// The whole file as code page 936 text. Workbooks (extension starting with ".xls") give
// every sheet as tab-separated text, sheet after sheet; nullopt when unreadable.
std::optional<QString> ReadFileText(const QString& path);
// Copies the whole file to the device at its current position.
bool AppendFileToStream(const QString& path, QIODevice& stream);
// Creates (or replaces) the file and writes exactly the text in code page 936.
bool WriteTextFile(const QString& path, const QString& text);
// Size of the file in bytes; 0 when it does not exist.
qint64 FileSizeOf(const QString& path);
// 0 when the file does not exist, else its size, or -1 when it cannot be examined.
qint64 FileSizeOrMinusOne(const QString& path);
// The file name without folder and without the part from its last "."; empty when
// the name has no ".".
QString ExtractFileNameOnly(const QString& path);
// True when the lower-cased text contains ".xlsx".
bool IsXlsxFile(const QString& text);
// Writes the program's built-in resource ":/<name>" to path; false on any error.
bool ExtractResourceFile(const QString& name, const QString& path);
// Loads a picture: JPEG first, then any format the file announces. False when the
// file is missing or unreadable; image is then unchanged.
bool LoadImageFile(const QString& path, QImage& image);

// ---------------------------------------------------------------- data

// Appends "[yyyy-mm-dd hh:nn:ss] " + text to the list when one is given.
void AddLogLine(const QString& text, QStringList* log);

// The two statements that create the phrase tables of data/data.mdb, in the order in
// which they run (Jet dialect; the database layer runs them).
QStringList PhraseTableStatements();

// A delimited text file loaded as a table: fields F1..Fn, cells null when absent.
struct TTextRecordset {
    static constexpr int FieldWidth = 150;
    QStringList fields;
    std::vector<std::vector<std::optional<QString>>> rows;
};
// Loads a tab- or ";"-separated text file (see the import wizard). nullopt when the
// file cannot be read twice in a row.
std::optional<TTextRecordset> LoadTextToRecordset(const QString& path);

// ---------------------------------------------------------------- processes, system

// Starts program with the arguments (no shell) and waits without limit for it to
// end. Returns its exit code, or -1 when the file does not exist, cannot be started
// or crashed.
int RunAndWait(const QString& program, const QStringList& arguments = {});
// Starts program with the arguments (no shell) and does not wait.
bool StartProgram(const QString& program, const QStringList& arguments = {},
                  const QString& workingDirectory = {});
// Loads the library and calls its exported DllRegisterServer; false when the library
// does not load or lacks the entry.
bool RegisterComServer(const QString& libraryPath);
// Milliseconds since the user's last keyboard or mouse input (X11 screen-saver
// extension); 0 when no display or extension is available.
qint64 GetIdleTime();
// The first IPv4 address of an interface that is up and not a loopback, as dotted
// text; empty when there is none.
QString LocalIPv4();
// This computer's address as the session reports it (same as LocalIPv4).
QString GetLocalIP();
