#pragma once
// TForm_selectone, "请选择一个电话号码": picks one telephone number of a colleague (tab
// "即时通讯录") or of an address-book customer (tab "通讯录"). The opener shows it modally
// and reads SelectedNumber afterwards (empty after "取消").
#include <QDialog>

class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TUCGroupBar;

// A node may be chosen when it is a leaf under a parent whose text, compared byte by byte,
// is not greater than "9" (a number starting with "0" to "8", or "9" itself).
bool IsPickableNumberNode(bool hasParent, bool hasChildren, const QString& text);

// Fills a tree from a directory: groups depth first; under each group its own members
// (name), each with its numbers longer than 8 characters (mobile, then phone); then its
// subgroups. The tree ends fully expanded.
void FillNumberTree(QTreeWidget* tree, TUCGroupBar* bar);

class TForm_selectone : public QDialog {
    Q_OBJECT
public:
    TForm_selectone(TUCGroupBar* colleagues, TUCGroupBar* customers, QWidget* owner = nullptr);

    QString SelectedNumber;
    QTabWidget* Tabs = nullptr;
    QTreeWidget* ColleagueTree = nullptr;
    QTreeWidget* CustomerTree = nullptr;

    void FormShow();
    void TreeView1DblClick(QTreeWidget* tree);
    void Button8Click(); // 选择
    void Button7Click(); // 取消

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool Accept(QTreeWidgetItem* item);
    TUCGroupBar* m_colleagues;
    TUCGroupBar* m_customers;
    bool m_filled = false;
};
