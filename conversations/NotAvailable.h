#pragma once
// The answer of a command whose work is not built yet: an information box that says so.
#include <QString>

class QWidget;

// "<feature>功能尚未完成，暂不可用。"
QString NotAvailableText(const QString& feature);
void ShowNotAvailable(QWidget* parent, const QString& feature);
