#pragma once
// Qt's file chooser opens its 类型 column as wide as the Latin word "mp3Folder", which cuts the
// Chinese type names it shows ("纯文本文档", "Excel 电子表格"). One watcher on the application widens
// that column of every chooser, whenever a folder's entries are listed, to the widest type name
// among them; it never narrows it (a width the user dragged stays when it is wide enough).
#include <QObject>

class QTreeView;

namespace filechooser {
// The column of the chooser's detail view that holds the type names.
constexpr int TypeColumn = 2;
// Widens the type column of the view to hold every type name of the folder it shows.
void FitTypeColumn(QTreeView* view);

// The watcher: install once on the application (InstallDisplayHooks does).
class TColumnWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
} // namespace filechooser
