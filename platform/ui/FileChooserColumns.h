#pragma once
// Qt's file chooser opens its 类型 column as wide as the Latin word "mp3Folder" and its 体积 column
// as wide as "128.88 GB", which cuts the Chinese type names it shows ("纯文本文档", "Excel 电子表格")
// and sizes such as "203.13 KiB". One watcher on the application widens those two columns of every
// chooser, whenever a folder's entries are listed, to the widest text among them; it never
// narrows them (a width the user dragged stays when it is wide enough).
#include <QObject>

class QTreeView;

namespace filechooser {
// The columns of the chooser's detail view that hold the sizes and the type names.
constexpr int SizeColumn = 1;
constexpr int TypeColumn = 2;
// Widens the size and type columns of the view to hold every text of the folder it shows.
void FitColumns(QTreeView* view);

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
