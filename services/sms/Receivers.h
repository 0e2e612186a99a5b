#pragma once
// The receivers of the SMS workbench: numbers in the order they were added, each once (a hash
// set beside the list, so 50 000 receivers stay linear; a number of digits is kept there as a
// 64-bit value, other texts as their lower case), and in one-to-one or personalised
// sends each receiver's own content. Plus the readers that turn outside text into receivers.
#include "core/tables/Tables.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class TReceivers {
public:
    // Appends number when it is not yet a receiver (text compared without regard to case).
    bool Add(const QString& number);
    bool Contains(const QString& number) const;
    bool Remove(const QString& number);
    // Removes each of numbers in one pass over the list (a batch of 50 000 stays linear).
    int Remove(const QStringList& numbers);
    // Makes numbers the receivers, each once in their order, keeping the list itself (a loaded
    // file's strings become the receivers' own without a copy each).
    void Assign(QStringList numbers);
    void Clear();
    void Reserve(qsizetype count);
    int Count() const { return int(m_numbers.size()); }
    bool IsEmpty() const { return m_numbers.isEmpty(); }
    const QStringList& Numbers() const { return m_numbers; }

    // The receiver's own content; nullopt when it has none (not even an empty one).
    std::optional<QString> Content(const QString& number) const;
    void SetContent(const QString& number, const QString& content);
    void ClearContents() { m_contents.clear(); }

private:
    // The set of what is in the list: digit strings of up to 15 digits as their value with the
    // length in the top byte (so "0123" and "123" differ), anything else by its lower case.
    struct TKeys {
        QSet<quint64> digits;
        QSet<QString> texts;
        static bool Digits(const QString& number, quint64* key);
        bool Contains(const QString& number) const;
        bool Insert(const QString& number); // false when it was there
        bool Remove(const QString& number); // false when it was not there
        void Reserve(qsizetype count) { digits.reserve(count); }
        void Clear();
        bool IsEmpty() const { return digits.isEmpty() && texts.isEmpty(); }
    };
    QStringList m_numbers;
    TKeys m_keys;
    QHash<QString, QString> m_contents;
};

namespace sms {

// The bounds of a receiver file: the table readers' own, with a file of at most 256 MB.
tables::TLimits ReceiverFileLimits();

using TNumberContent = QPair<QString, QString>;

// A file's lines that are valid receiver numbers, in order (repeats kept; the list drops them).
QStringList NumbersOfLines(const QString& text);
// The same over the bytes of a file in UTF-8 or code page 936 (a number is ASCII in both, and
// neither puts a digit or a line end inside another character), skipping a UTF-8 mark.
QStringList NumbersOfLines(const QByteArray& bytes);
// The valid lines of a numbers file (spreadsheets give the lines of every sheet); nullopt
// (error set) when it cannot be read.
std::optional<QStringList> ReadNumberLines(const QString& path, QString* error = nullptr,
                                           const tables::TLimits& limits = ReceiverFileLimits());
// One-to-one lines: the number before the first blank or tab, the trimmed rest as content
// (double quotes turned into single quotes). Lines without a separator, with an invalid
// number or an empty content are left out.
QList<TNumberContent> OneToOneLines(const QString& text);
// The valid numbers of the lines of a text another window sent (WM_ADD_RECEIVERS), normalised.
QStringList CheckedLines(const QString& text);
// Numbers found anywhere in a free-format text (the clipboard, a file of any kind); empty when
// the text has 10 characters or fewer.
QStringList NumbersInText(const QString& text);
// Tab-separated cells (a spreadsheet selection on the clipboard), one row a line.
QList<QStringList> TabCells(const QString& text);

// A batch caption's count lowered: "name(3)" less 1 gives "name(2)"; other captions unchanged.
QString LowerCaptionCount(const QString& caption, int removed);
// The caption of a batch: the source's caption without its parenthesised count, then "(n)".
QString BatchCaption(const QString& source, int count);

// Reads a file of outside text (UTF-8 or code page 936, by its bytes) within a size bound;
// spreadsheets give the text of every sheet. nullopt (error set) when it cannot be read.
std::optional<QString> ReadReceiverFile(const QString& path, QString* error = nullptr,
                                        const tables::TLimits& limits = ReceiverFileLimits());

} // namespace sms
