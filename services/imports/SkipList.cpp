/*
 * Builds the flat five-column list of rows an import left out and fills it. Each skip becomes one
 * row whose cells are also its tool tips, and every column is then widened to its longest text.
 */
#include "services/imports/SkipList.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace importview {

QTreeWidget* MakeSkipList(QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setTextElideMode(Qt::ElideNone);
    list->setHeaderLabels({QStringLiteral("号码"), QStringLiteral("姓名"), QStringLiteral("组别"),
                           QStringLiteral("信息"), QStringLiteral("过滤原因")});
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return list;
}

void FillSkipList(QTreeWidget* list, const std::vector<TImportSkip>& skips)
{
    for (const TImportSkip& s : skips) {
        // Giving the list as parent adds the item at the end, owned by the list; rows already
        // there stay.
        auto* item =
            new QTreeWidgetItem(list, {s.mobile, s.name, s.group, QString::number(s.count), s.reason});
        for (int c = 0; c < item->columnCount(); ++c)
            item->setToolTip(c, item->text(c));
    }
    for (int c = 0; c < list->columnCount(); ++c)
        list->resizeColumnToContents(c);
}

} // namespace importview
