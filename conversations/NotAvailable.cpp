/*
 * Builds the sentence saying a feature is unfinished and passes it, with parent, to
 * TSkinMessage::Show as information.
 */
#include "conversations/NotAvailable.h"

#include "platform/MessageBox.h"

QString NotAvailableText(const QString& feature)
{
    return feature + QStringLiteral("功能尚未完成，暂不可用。");
}

void ShowNotAvailable(QWidget* parent, const QString& feature)
{
    TSkinMessage::Show(parent, NotAvailableText(feature), TMessageKind::Information);
}
