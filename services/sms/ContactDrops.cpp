/*
 * Routes contacts dragged from the directory trees into the sending windows. A single registered
 * IContactDragSource, held in a function-local static, turns a drag's mime data into
 * TDraggedContacts. TContactDropFilter, installed on a number field by AcceptContactDrops, asks
 * DraggedContacts on each drag event, checks TakesDrop and, on the drop itself, rewrites the
 * field's text through DropOnNumbers. DroppedMobiles gives the workbench its receiver numbers from
 * the same drag data without touching any field.
 */
#include "services/sms/ContactDrops.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>

namespace {

// A function-local static, so the source exists before any caller asks and is replaced, not added
// to, by SetContactDragSource.
std::unique_ptr<IContactDragSource>& Source()
{
    static std::unique_ptr<IContactDragSource> source;
    return source;
}

// Linear search comparing records, not numbers, so the same contact is never held twice even under
// a different number.
bool Holds(const TRecipientList& recipients, const TItemData& record)
{
    for (const TRecipient& r : recipients)
        if (r.Record == record)
            return true;
    return false;
}

// Takes drags of contacts onto a number field; other drags (text) are the field's own.
class TContactDropFilter : public QObject {
public:
    TContactDropFilter(QLineEdit* field, sms::TNumberField kind, const QString* mode,
                       TRecipientList* recipients)
        : QObject(field), m_field(field), m_kind(kind), m_mode(mode), m_recipients(recipients)
    {
    }

protected:
    // Contact drags the field does not take are ignored but still consumed (true), so the field
    // cannot treat them as plain text; drags that carry no contacts return false and stay the
    // field's own.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched != m_field ||
            (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
            return false;
        auto* drop = static_cast<QDropEvent*>(event);
        const TDraggedContacts contacts = DraggedContacts(drop->mimeData());
        if (contacts.Directory == TDraggedContacts::None)
            return false;
        if (!sms::TakesDrop(m_kind, contacts)) {
            drop->ignore();
            return true;
        }
        // Enter and move events only accept the action; the text changes only on the drop itself.
        drop->acceptProposedAction();
        if (type == QEvent::Drop)
            m_field->setText(sms::DropOnNumbers(m_field->text(), contacts, m_kind,
                                                m_mode ? *m_mode : QString(), *m_recipients));
        return true;
    }

private:
    QLineEdit* m_field;
    sms::TNumberField m_kind;
    const QString* m_mode;
    TRecipientList* m_recipients;
};

} // namespace

void SetContactDragSource(std::unique_ptr<IContactDragSource> source)
{
    Source() = std::move(source);
}

TDraggedContacts DraggedContacts(const QMimeData* mime)
{
    return mime && Source() ? Source()->Read(*mime) : TDraggedContacts();
}

namespace sms {

bool TakesDrop(TNumberField field, const TDraggedContacts& drop)
{
    if (field == TNumberField::Fax)
        return drop.Directory == TDraggedContacts::Customers;
    return drop.Directory != TDraggedContacts::None;
}

QString DropOnNumbers(const QString& text, const TDraggedContacts& drop, TNumberField field,
                      const QString& mode, TRecipientList& recipients)
{
    if (!TakesDrop(field, drop))
        return text;
    QString out = text;
    // Example: text "123" and one contact with mobile "456" becomes "123,456,", then "123,456"
    // after the final chop.
    if (!out.isEmpty() && !out.endsWith(u','))
        out += u',';
    const bool inMode = (drop.Directory == TDraggedContacts::Colleagues && mode == u"2") ||
                        (drop.Directory == TDraggedContacts::Customers && mode == u"0");
    for (const TItemData& record : drop.Records) {
        if (field == TNumberField::Fax) {
            // A colleague record gives no customer and so an empty fax, which the length check
            // below skips.
            const TCustomerUser* customer = AsCustomer(record);
            const QString fax = customer ? customer->Fax.trimmed() : QString();
            if (fax.size() <= 3 || Holds(recipients, record))
                continue;
            out += fax + u',';
            // Fax recipients are added whatever the mode, unlike mobile recipients below.
            recipients << TRecipient{fax, record};
            continue;
        }
        const QString mobile = MobileOf(record).trimmed();
        if (mobile.isEmpty())
            continue;
        if (!out.contains(mobile))
            out += mobile + u',';
        if (inMode && !Holds(recipients, record))
            recipients << TRecipient{mobile, record};
    }
    if (out.endsWith(u','))
        out.chop(1);
    return out;
}

QStringList DroppedMobiles(const TDraggedContacts& drop, const QDateTime& now)
{
    QStringList numbers;
    for (const TItemData& record : drop.Records) {
        // An invalid expiry time never excludes a customer; only a valid one earlier than now
        // does.
        if (const TCustomerUser* customer = AsCustomer(record);
            customer && customer->ExpireTime.isValid() && customer->ExpireTime < now)
            continue;
        const QString mobile = MobileOf(record).trimmed();
        if (mobile.size() >= 6 && !numbers.contains(mobile))
            numbers << mobile;
    }
    return numbers;
}

void AcceptContactDrops(QLineEdit* field, TNumberField kind, const QString* mode, TRecipientList* recipients)
{
    // Without this the field receives no drag events and the filter never runs.
    field->setAcceptDrops(true);
    // The filter is parented to the field, so it is deleted with it.
    field->installEventFilter(new TContactDropFilter(field, kind, mode, recipients));
}

} // namespace sms
