#pragma once
// The list of rows an import left out (号码, 姓名, 组别, 信息, 过滤原因), as the import's report
// and its result show it: every text whole (each column as wide as its longest text, the cell's
// text also its tool tip).
#include "services/imports/ImportWriter.h"

#include <vector>

class QTreeWidget;
class QWidget;

namespace importview {
QTreeWidget* MakeSkipList(QWidget* parent = nullptr);
void FillSkipList(QTreeWidget* list, const std::vector<TImportSkip>& skips);
} // namespace importview
