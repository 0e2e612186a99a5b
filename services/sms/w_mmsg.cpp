/*
 * Preview dialog for a personalised message. Prepare puts the template into the editor and merges
 * it over the caller's TReceivers, so every number gets its own content. It then points the
 * table's model at those receivers. The model does not copy the receivers: it builds each cell on
 * demand from their numbers and contents. Execute is Prepare followed by a modal exec, and
 * EditedTemplate reads the editor back afterwards. Description gives a content's length and its
 * part count for the number's carrier class.
 */
#include "services/sms/w_mmsg.h"

#include "core/DataModule.h"
#include "core/PhoneNumber.h"
#include "core/SmsParts.h"
#include "core/U_BaseClass.h"
#include "services/sms/Receivers.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Rows made on demand: 50 000 receivers cost nothing until they are scrolled to.
class TPreviewModel : public QAbstractTableModel {
public:
    explicit TPreviewModel(QObject* parent) : QAbstractTableModel(parent) {}
    // Keeps only a pointer; the receivers are not owned. A reset model redraws everything, so
    // Reset must be called again before the receivers change size.
    void Reset(const TReceivers* receivers)
    {
        beginResetModel();
        m_receivers = receivers;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override
    {
        // A flat table: child indexes have no rows, and there are no rows without receivers.
        return parent.isValid() || !m_receivers ? 0 : m_receivers->Count();
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Rows past Count give nothing, in case the receivers shrank before a repaint.
        if (role != Qt::DisplayRole || !m_receivers || index.row() >= m_receivers->Count())
            return {};
        const QString& number = m_receivers->Numbers()[index.row()];
        // A number without content shows an empty cell, and its description counts an empty text.
        const QString content = m_receivers->Content(number).value_or(QString());
        switch (index.column()) {
        case 0:
            // The serial column is zero-based.
            return index.row();
        case 1:
            return number;
        case 2:
            return content;
        default:
            // Computed for each painted cell, from the account's current length settings.
            return TF_MMsg::Description(number, content);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const names[] = {"序号", "号码", "内容", "描述"};
        // columnCount is always 4, so section indexes one of these four names.
        return QString::fromUtf8(names[section]);
    }

private:
    const TReceivers* m_receivers = nullptr;
};

} // namespace

TF_MMsg::TF_MMsg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TF_MMsg"));
    setWindowTitle(QStringLiteral("专项短信"));
    auto* layout = new QVBoxLayout(this);
    auto* contentBox = new QGroupBox(QStringLiteral("内容"), this);
    auto* contentLayout = new QVBoxLayout(contentBox);
    Memo1 = new QPlainTextEdit(contentBox);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    contentLayout->addWidget(Memo1);
    layout->addWidget(contentBox);
    auto* previewBox = new QGroupBox(QStringLiteral("预览"), this);
    auto* previewLayout = new QVBoxLayout(previewBox);
    GroupUsers = new QTableView(previewBox);
    GroupUsers->setObjectName(QStringLiteral("GroupUsers"));
    // The model is parented to the view and is deleted with it.
    GroupUsers->setModel(new TPreviewModel(GroupUsers));
    GroupUsers->verticalHeader()->hide();
    previewLayout->addWidget(GroupUsers);
    layout->addWidget(previewBox, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(560, 460);
}

void TF_MMsg::Prepare()
{
    // The merge below reads the editor's text, which here is the template just set.
    Memo1->setPlainText(Template);
    if (Receivers) {
        // Merges from a copy of Source, so the caller's Source keeps empty fields when it had
        // none.
        sms::TMergeSource source = Source;
        if (source.Fields.isEmpty())
            source.Fields = Fields;
        sms::MergeMessages(*Receivers, Memo1->toPlainText(), source);
    }
    // Also called with null receivers, which leaves the table empty.
    static_cast<TPreviewModel*>(GroupUsers->model())->Reset(Receivers);
}

int TF_MMsg::Execute()
{
    Prepare();
    return exec();
}

QString TF_MMsg::EditedTemplate() const
{
    return Memo1->toPlainText();
}

QString TF_MMsg::Description(const QString& number, const QString& content)
{
    const QString text = content.trimmed();
    // Zero is passed when there is no client. ApplyDefaultLengths takes the three lengths by
    // reference and may change them before counting.
    int mobile = CurrentAccount().Client ? CurrentAccount().Client->MobileSmsLength : 0;
    int unicom = CurrentAccount().Client ? CurrentAccount().Client->UnicomSmsLength : 0;
    int phs = CurrentAccount().Client ? CurrentAccount().Client->PhsSmsLength : 0;
    smsparts::ApplyDefaultLengths(mobile, unicom, phs);
    const smsparts::TSmsCount count = smsparts::CountText(text, 101, mobile, unicom, phs);
    // Carrier class 0 counts mobile parts and 1 counts unicom parts; every other value counts PHS
    // parts.
    const int carrier = GetCarrierType(number);
    const int parts = carrier == 0 ? count.MobileParts : carrier == 1 ? count.UnicomParts : count.PhsParts;
    // The length is that of the trimmed text. For 75 characters the result is "75字 n条", with n the
    // part count for the carrier class.
    return QStringLiteral("%1字 %2条").arg(text.size()).arg(parts);
}
