/*
 * Keeps the group tree as doubly linked sibling lists under a root that lives as long as the tree.
 * AddChild appends at the end, one level below its parent. DeleteNode unlinks a node and passes it
 * to Release, which frees the subtree leaves-first and raises OnDeleteNode for each node before
 * deleting it. Clear empties the root the same way, and the destructor runs Clear before deleting
 * the root, so each node below the root is reported once.
 */
#include "mainwindow/GroupTree.h"

TGroupTree::TGroupTree() : m_root(new TGroupNode)
{
    m_root->Caption = QStringLiteral("Root");
}

TGroupTree::~TGroupTree()
{
    Clear();
    delete m_root;
}

TGroupNode* TGroupTree::AddChild(TGroupNode* parent)
{
    // Top-level groups therefore get Level 1, the root being 0.
    if (!parent)
        parent = m_root;
    auto* node = new TGroupNode; // owned by this tree, released by DeleteNode/Clear
    node->Parent = parent;
    node->Level = parent->Level + 1;
    // Example: a parent with children A, B gets C with PrevSibling B, B's NextSibling C and
    // LastChild C.
    node->PrevSibling = parent->LastChild;
    if (parent->LastChild)
        parent->LastChild->NextSibling = node;
    else
        parent->FirstChild = node;
    parent->LastChild = node;
    return node;
}

void TGroupTree::Clear()
{
    DeleteChildren(m_root);
}

void TGroupTree::DeleteNode(TGroupNode* node)
{
    // The root is only freed by the destructor.
    if (!node || node == m_root)
        return;
    // Unlink from the parent's child list first.
    if (node->PrevSibling)
        node->PrevSibling->NextSibling = node->NextSibling;
    else if (node->Parent)
        node->Parent->FirstChild = node->NextSibling;
    if (node->NextSibling)
        node->NextSibling->PrevSibling = node->PrevSibling;
    else if (node->Parent)
        node->Parent->LastChild = node->PrevSibling;
    Release(node);
}

void TGroupTree::DeleteChildren(TGroupNode* node)
{
    // From the last child backwards: unlink, delete its subtree, report, release.
    TGroupNode* child = node->LastChild;
    // Each child is unlinked from the parent before Release, so a handler sees the parent's list
    // without it.
    while (child) {
        TGroupNode* prev = child->PrevSibling;
        if (prev)
            prev->NextSibling = nullptr;
        node->LastChild = prev;
        if (!prev)
            node->FirstChild = nullptr;
        Release(child);
        child = prev;
    }
    node->FirstChild = nullptr;
    node->LastChild = nullptr;
}

void TGroupTree::Release(TGroupNode* node)
{
    // Children go first, so OnDeleteNode is raised leaves-first.
    DeleteChildren(node);
    if (OnDeleteNode)
        OnDeleteNode(this, node);
    delete node;
}

void TGroupTree::ForEach(const std::function<void(TGroupNode*)>& fn) const
{
    // A recursive depth-first walk; the root itself is not passed to fn.
    std::function<void(TGroupNode*)> walk = [&](TGroupNode* parent) {
        for (TGroupNode* n = parent->FirstChild; n; n = n->NextSibling) {
            fn(n);
            walk(n);
        }
    };
    walk(m_root);
}
