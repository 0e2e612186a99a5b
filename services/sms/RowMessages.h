#pragma once
// Per-row messages of a spreadsheet (Excel群发): one column holds the receivers' numbers and a
// template with the placeholders [A] to [Z] takes the other cells of the same row. The logic
// (TRowMessages) is apart from the dialog (TFExcelImPort) that shows the rows and the preview.
#include "services/sms/Receivers.h"

#include <QDialog>
#include <QList>
#include <QStringList>

namespace sms {

class TRowMessages {
public:
    static constexpr int MaxColumns = 26; // [A] .. [Z]
    static constexpr int MaxRows = 3000;

    // Rows of cells (the first row is data too); rows past MaxRows and columns past Z are left
    // out, short rows keep their columns in place (empty cells).
    void SetCells(const QList<QStringList>& cells);
    int ColumnCount() const { return m_columns; }
    int RowCount() const { return int(m_rows.size()); }
    const QStringList& Cells(int row) const { return m_rows[row]; }

    bool Ticked(int row) const { return m_ticks.value(row, false); }
    void SetTicked(int row, bool on);
    void TickAll(bool on);
    void InvertTicks();

    int NumberColumn = 0;
    QString Template = QStringLiteral("[B]");

    static QString Placeholder(int column) { return u'[' + QChar(u'A' + column) + u']'; }
    QString NumberOf(int row) const;
    QString ContentOf(int row) const;
    // Ticked, a valid number and a content.
    bool Usable(int row) const;
    // Number and content of every usable row, in row order.
    QList<TNumberContent> Collect() const;

private:
    QList<QStringList> m_rows;
    QList<bool> m_ticks;
    int m_columns = 0;
};

} // namespace sms

class QComboBox;
class QPlainTextEdit;
class QTableWidget;

class TFExcelImPort : public QDialog {
    Q_OBJECT
public:
    explicit TFExcelImPort(QWidget* owner = nullptr);

    sms::TRowMessages Rows;
    QTableWidget* ListV = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QTableWidget* ListView1 = nullptr;

    // Loads the cells into the lists: a .xls/.xlsx/.csv/.txt file the user chooses, or the
    // clipboard's copied cells when the user picks none; false when there is nothing to show.
    bool LoadSheet();
    bool LoadFile(const QString& path);
    // Loads and shows the dialog; true when the user pressed 确定.
    bool Execute();
    QList<sms::TNumberContent> CollectMessages() const { return Rows.Collect(); }

private:
    void Fill();
    void Preview();
};
