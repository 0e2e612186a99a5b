#include "platform/ui/FileChooserColumns.h"

#include "platform/ui/AppWatcher.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace filechooser {

namespace {

// Marks a chooser whose view is followed already (2: a fit is due).
constexpr char Followed[] = "tavimoColumnsFollowed";

// Fits the columns once the events of a listing (rows arriving, their types filled in) are
// handled: one fit for a burst of them.
void FitSoon(QTreeView* view)
{
    if (view->property(Followed).toInt() == 2)
        return;
    view->setProperty(Followed, 2);
    QTimer::singleShot(0, view, [guard = QPointer<QTreeView>(view)] {
        if (!guard)
            return;
        guard->setProperty(Followed, 1);
        FitColumns(guard);
    });
}

} // namespace

void FitColumns(QTreeView* view)
{
    QAbstractItemModel* model = view ? view->model() : nullptr;
    const QModelIndex root = view ? view->rootIndex() : QModelIndex();
    if (!model || model->columnCount(root) <= TypeColumn)
        return;
    QStyleOptionViewItem option;
    option.initFrom(view);
    QHeaderView* header = view->header();
    for (const int column : {SizeColumn, TypeColumn}) {
        int needs = 0;
        for (int row = 0; row < model->rowCount(root); ++row) {
            const QModelIndex cell = model->index(row, column, root);
            needs = std::max(needs, view->itemDelegateForIndex(cell)->sizeHint(option, cell).width());
        }
        if (needs > header->sectionSize(column))
            header->resizeSection(column, needs);
    }
}

void TColumnWatcher::Install()
{
    InstallOnApplication<TColumnWatcher>();
}

bool TColumnWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show)
        return false;
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (!dialog)
        return false;
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->model() || view->property(Followed).isValid())
        return false;
    view->setProperty(Followed, 1);
    QAbstractItemModel* model = view->model();
    // The chooser lists a folder in the background: rows come, then their types.
    const auto fit = [view] { FitSoon(view); };
    connect(model, &QAbstractItemModel::rowsInserted, view, fit);
    connect(model, &QAbstractItemModel::dataChanged, view, fit);
    connect(model, &QAbstractItemModel::layoutChanged, view, fit);
    connect(model, &QAbstractItemModel::modelReset, view, fit);
    connect(dialog, &QFileDialog::directoryEntered, view, fit);
    FitSoon(view);
    return false;
}

} // namespace filechooser
