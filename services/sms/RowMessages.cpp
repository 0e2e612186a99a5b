/*
 * Turns spreadsheet cells into one message per row and shows them in a dialog. TRowMessages holds
 * the padded rows, a tick for each row, the number column and the template. NumberOf, ContentOf
 * and Usable build each row's message from that state, and Collect gathers the usable rows.
 * TFExcelImPort loads cells into Rows, either from a file read off the window's thread or from the
 * clipboard. Fill then rebuilds the sheet and the column picker, and Preview refreshes the result
 * table; each change to a tick, the column or the template updates Rows first and then repaints.
 */
#include "services/sms/RowMessages.h"

#include "core/PhoneNumber.h"
#include "core/tables/Tables.h"
#include "platform/MessageBox.h"
#include "services/imports/OffThreadRead.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sms {

void TRowMessages::SetCells(const QList<QStringList>& cells)
{
    // Clearing first lets a new load replace the old sheet entirely.
    m_rows.clear();
    m_columns = 0;
    for (const QStringList& row : cells) {
        if (m_rows.size() >= MaxRows)
            break;
        m_rows << row.mid(0, MaxColumns);
        // The width is that of the widest kept row, so it is at most 26.
        m_columns = std::max(m_columns, int(m_rows.last().size()));
    }
    // Padding keeps Cells(row)[c] and cells[column] in ContentOf in range for every column below
    // ColumnCount; for example, rows of 2 and 4 cells both become 4 cells.
    for (QStringList& row : m_rows)
        while (row.size() < m_columns)
            row << QString();
    // Every row starts ticked, matching the 全选 box that the dialog checks at start, and the number
    // column goes back to A.
    m_ticks = QList<bool>(m_rows.size(), true);
    NumberColumn = 0;
}

void TRowMessages::SetTicked(int row, bool on)
{
    // A row outside the sheet is ignored.
    if (row >= 0 && row < m_ticks.size())
        m_ticks[row] = on;
}

void TRowMessages::TickAll(bool on)
{
    // fill keeps the list's size, so an empty sheet stays empty.
    m_ticks.fill(on);
}

void TRowMessages::InvertTicks()
{
    for (bool& t : m_ticks)
        t = !t;
}

QString TRowMessages::NumberOf(int row) const
{
    // A number column past the loaded columns, such as one left over from a wider sheet, gives an
    // empty number, which Usable rejects.
    if (row < 0 || row >= m_rows.size() || NumberColumn < 0 || NumberColumn >= m_columns)
        return {};
    return m_rows[row][NumberColumn].trimmed();
}

QString TRowMessages::ContentOf(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    // One pass, so that a cell holding "[C]" is never filled in again.
    const QStringList& cells = m_rows[row];
    QString out;
    for (qsizetype at = 0; at < Template.size(); ++at) {
        const QChar c = Template[at];
        // Example: the template "Hi [B] [Z]" on a 3-column sheet. "[B]" gives column 1, so cell 1
        // is copied and the two characters after '[' are skipped. "[Z]" gives column 25, which is
        // not below 3, so it is copied as plain text.
        if (c == u'[' && at + 2 < Template.size() && Template[at + 2] == u']') {
            // A character before 'A' gives a negative column, which the range check below rejects.
            const int column = Template[at + 1].unicode() - u'A';
            if (column >= 0 && column < m_columns) {
                out += cells[column];
                at += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool TRowMessages::Usable(int row) const
{
    // Because of short-circuit order, an unticked row skips the number check and the template
    // fill.
    return Ticked(row) && IsPhoneNumber(NumberOf(row)) && !ContentOf(row).isEmpty();
}

QList<TNumberContent> TRowMessages::Collect() const
{
    QList<TNumberContent> out;
    for (int row = 0; row < RowCount(); ++row)
        if (Usable(row))
            out.append({NumberOf(row), ContentOf(row)});
    return out;
}

} // namespace sms

TFExcelImPort::TFExcelImPort(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TFExcelImPort"));
    setWindowTitle(QStringLiteral("Excel群发"));
    auto* layout = new QVBoxLayout(this);
    auto* sheet = new QGroupBox(QStringLiteral("数据预览:以下是Excel中的数据"), this);
    auto* dataLayout = new QVBoxLayout(sheet);
    ListV = new QTableWidget(sheet);
    ListV->setObjectName(QStringLiteral("ListV"));
    ListV->setToolTip(QStringLiteral("Excel中获得数据"));
    dataLayout->addWidget(ListV);
    auto* ticks = new QHBoxLayout;
    auto* all = new QCheckBox(QStringLiteral("全选"), sheet);
    auto* invert = new QCheckBox(QStringLiteral("反选"), sheet);
    all->setChecked(true);
    ticks->addWidget(all);
    ticks->addWidget(invert);
    ticks->addStretch(1);
    dataLayout->addLayout(ticks);
    layout->addWidget(sheet, 1);
    auto* form = new QHBoxLayout;
    form->addWidget(new QLabel(QStringLiteral("用户号码:"), this));
    ComboBox3 = new QComboBox(this);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    form->addWidget(ComboBox3);
    form->addWidget(new QLabel(QStringLiteral("内容模板"), this));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setMaximumHeight(60);
    form->addWidget(Memo1, 1);
    layout->addLayout(form);
    auto* preview = new QGroupBox(QStringLiteral("效果预览"), this);
    auto* previewLayout = new QVBoxLayout(preview);
    ListView1 = new QTableWidget(preview);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(4);
    ListView1->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("号码"), QStringLiteral("内容"), QStringLiteral("有效性")});
    previewLayout->addWidget(ListView1);
    layout->addWidget(preview, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    resize(640, 520);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Ticking or clearing 全选 sets every row's tick, then rebuilds the sheet so its check items
    // match Rows.
    connect(all, &QCheckBox::toggled, this, [this](bool on) {
        Rows.TickAll(on);
        Fill();
    });
    // Each toggle of 反选, on or off, flips every tick.
    connect(invert, &QCheckBox::toggled, this, [this] {
        Rows.InvertTicks();
        Fill();
    });
    // An index of -1, which a combo gives when it has no current item, is kept from becoming a
    // negative column.
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this](int index) {
        Rows.NumberColumn = std::max(0, index);
        Preview();
    });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        Rows.Template = Memo1->toPlainText();
        Preview();
    });
    // Only the check state of column 0 reaches Rows; the preview is refreshed for any change.
    connect(ListV, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 0)
            Rows.SetTicked(item->row(), item->checkState() == Qt::Checked);
        Preview();
    });
}

bool TFExcelImPort::LoadFile(const QString& path)
{
    // The first sheet is read off the window's thread, behind a progress window with 取消.
    std::pair<tables::TTable, QString> got; // the sheet, or why it was not read
    // If the dialog is destroyed by the time ReadOffThread returns, nothing of it is touched.
    const QPointer<TFExcelImPort> self(this);
    const bool read = imports::ReadOffThread(
        this, QStringLiteral("正在读取[%1]...").arg(QFileInfo(path).fileName()), got,
        [path](const std::atomic<bool>& cancel, std::pair<tables::TTable, QString>& r) {
            QStringList names;
            if (!tables::GetTableNames(path, names, &r.second, &cancel))
                return false;
            // A file that gives no sheet names counts as unreadable.
            if (names.isEmpty()) {
                r.second = QStringLiteral("读取文件失败.");
                return false;
            }
            return tables::ReadTable(path, names.first(), r.first, &r.second, &cancel);
        });
    if (!self)
        return false;
    if (!read) {
        const QString& error = got.second;
        // A failure that gives no reason is reported as a cancelled read.
        TSkinMessage::Show(this, error.isEmpty() ? tables::CancelledText() : error);
        return false;
    }
    QList<QStringList> cells;
    for (const QStringList& row : got.first.rows)
        cells << row;
    Rows.SetCells(cells);
    Fill();
    return true;
}

bool TFExcelImPort::LoadSheet()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Excel群发"), QString(),
                                                      QStringLiteral("Excel文件(*.xls *.xlsx *.csv *.txt)"));
    // Only when the file dialog is cancelled does the clipboard take its place.
    if (!path.isEmpty())
        return LoadFile(path);
    const QString text = QApplication::clipboard()->text();
    // Clipboard text with neither a tab nor a line end is not treated as cells.
    if (!text.contains(u'\t') && !text.contains(u'\n'))
        return false;
    Rows.SetCells(sms::TabCells(text));
    Fill();
    return true;
}

bool TFExcelImPort::Execute()
{
    // Setting the text fires textChanged, so Rows.Template is also set to "[B]" before the cells
    // are loaded.
    Memo1->setPlainText(QStringLiteral("[B]"));
    if (!LoadSheet())
        return false;
    return exec() == QDialog::Accepted;
}

void TFExcelImPort::Fill()
{
    // The blockers stop clear, setItem and setCurrentIndex from reaching the handlers. Otherwise
    // clearing the combo would reset NumberColumn to 0, and each new tick item would call
    // SetTicked and a full Preview.
    const QSignalBlocker blockList(ListV);
    const QSignalBlocker blockCombo(ComboBox3);
    ListV->clear();
    ListV->setColumnCount(Rows.ColumnCount() + 1);
    QStringList headers{QStringLiteral("序号")};
    ComboBox3->clear();
    for (int c = 0; c < Rows.ColumnCount(); ++c) {
        headers << QString(QChar(u'A' + c));
        ComboBox3->addItem(QString(QChar(u'A' + c)));
    }
    ComboBox3->setCurrentIndex(Rows.NumberColumn);
    ListV->setHorizontalHeaderLabels(headers);
    ListV->setRowCount(Rows.RowCount());
    for (int r = 0; r < Rows.RowCount(); ++r) {
        // The first column shows the row index from 0 and carries the row's tick.
        auto* tick = new QTableWidgetItem(QString::number(r));
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(Rows.Ticked(r) ? Qt::Checked : Qt::Unchecked);
        ListV->setItem(r, 0, tick);
        for (int c = 0; c < Rows.ColumnCount(); ++c)
            ListV->setItem(r, c + 1, new QTableWidgetItem(Rows.Cells(r)[c]));
    }
    Preview();
}

void TFExcelImPort::Preview()
{
    // The preview has one row per sheet row and rebuilds every item on each call.
    ListView1->setRowCount(Rows.RowCount());
    for (int r = 0; r < Rows.RowCount(); ++r) {
        const QStringList texts{QString::number(r), Rows.NumberOf(r), Rows.ContentOf(r),
                                Rows.Usable(r) ? QStringLiteral("√") : QStringLiteral("×")};
        for (int c = 0; c < 4; ++c)
            ListView1->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
}
