#pragma once
// The group structure of a directory without its members: a plain tree of TGroupNode
// records, each pointing back to the directory node it stands for. Pickers of
// departments and address-book groups walk it (GetFirstGroup, then NextSibling and
// FirstChild).
#include <QString>
#include <functional>

class TBarNode;

struct TGroupNode {
    QString Caption;
    QString ID = QStringLiteral("0");
    int Level = 0;
    TGroupNode* Parent = nullptr;
    TGroupNode* FirstChild = nullptr;
    TGroupNode* LastChild = nullptr;
    TGroupNode* PrevSibling = nullptr;
    TGroupNode* NextSibling = nullptr;
    // The directory node the group stands for; nullptr once that node was deleted.
    TBarNode* TreeNode = nullptr;
};

// Owns every node: the root made by the constructor and the nodes below it.
class TGroupTree {
public:
    TGroupTree();
    ~TGroupTree();
    TGroupTree(const TGroupTree&) = delete;
    TGroupTree& operator=(const TGroupTree&) = delete;

    // A new node appended as the parent's last child (nullptr = the root).
    TGroupNode* AddChild(TGroupNode* parent);
    // Deletes every node below the root.
    void Clear();
    // Deletes the node's children and then the node (nothing for nullptr or the root).
    void DeleteNode(TGroupNode* node);
    // The root's first child; nullptr when the tree is empty.
    TGroupNode* GetFirstGroup() const { return m_root->FirstChild; }
    TGroupNode* Root() const { return m_root; }

    // Raised just before a node is released (children first).
    std::function<void(TGroupTree* sender, TGroupNode* node)> OnDeleteNode;

    // Calls fn for every node below the root, parents before children.
    void ForEach(const std::function<void(TGroupNode*)>& fn) const;

private:
    void DeleteChildren(TGroupNode* node);
    void Release(TGroupNode* node);

    TGroupNode* m_root;
};
