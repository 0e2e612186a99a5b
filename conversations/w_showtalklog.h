#pragma once
// Tform_showtalklog: the history viewer (caption "查看历史记录"), one window at a time,
// registered in OpenWindows under its caption. The opener sets ContactKey (a colleague
// id, a meeting id, or "0" for all records) before showing it. Reading the stored
// records is not built yet; the window says so.
#include "platform/ui/ToolWindow.h"

class QLabel;
class QTabWidget;

class Tform_showtalklog : public TToolWindow {
    Q_OBJECT
public:
    static constexpr const char* Caption = "查看历史记录";

    explicit Tform_showtalklog(QWidget* owner);

    QString ContactKey = QStringLiteral("0");
    QTabWidget* PageControl = nullptr;
    QLabel* NoteLabel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
