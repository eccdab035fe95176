#pragma once
#include <QtGlobal>

#include <vector>

// The two operations the engine's treaps (PieceTree, StyleRunTree) are built on,
// over nodes kept in a vector and named by index, -1 for none. A node has left,
// right, priority and length (its own stretch); update(node) recomputes what a
// node caches of its subtree, subtreeLength(node) reads the cached length.
namespace Treap {

// Joins two trees, every offset of a before every offset of b.
template <typename Node, typename Update>
qint32 merge(std::vector<Node>& nodes, qint32 a, qint32 b, const Update& update)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    if (nodes[size_t(a)].priority > nodes[size_t(b)].priority) {
        const qint32 right = merge(nodes, nodes[size_t(a)].right, b, update);
        nodes[size_t(a)].right = right;
        update(a);
        return a;
    }
    const qint32 left = merge(nodes, a, nodes[size_t(b)].left, update);
    nodes[size_t(b)].left = left;
    update(b);
    return b;
}

// Cuts tree into its first offset units (left) and the rest (right). Where offset
// falls inside a node, cut(node, units) shortens that node to its first units and
// returns a new node (no children, a priority of its own) holding the rest. That
// node is inserted as a treap inserts: rotated up past ancestors it outranks on
// the way back. (Giving it the cut node's priority would keep the heap order
// too, but pieces cut from one node again and again would all tie, and ties
// chain: a text typed into at 10,000 places became a tree 10,000 deep.) cut may
// grow nodes, so only indices live across it.
template <typename Node, typename Update, typename SubtreeLength, typename Cut>
void split(std::vector<Node>& nodes, qint32 tree, qint64 offset, qint32& left, qint32& right,
           const Update& update, const SubtreeLength& subtreeLength, const Cut& cut)
{
    if (tree < 0) {
        left = right = -1;
        return;
    }
    const qint64 before = subtreeLength(nodes[size_t(tree)].left);
    const qint64 length = nodes[size_t(tree)].length;
    if (offset <= before) {
        qint32 rest;
        split(nodes, nodes[size_t(tree)].left, offset, left, rest, update, subtreeLength, cut);
        nodes[size_t(tree)].left = rest;
        update(tree);
        right = tree;
        // Only a node just cut can outrank this one, and it has no left child.
        if (rest >= 0 && nodes[size_t(rest)].priority > nodes[size_t(tree)].priority) {
            nodes[size_t(tree)].left = nodes[size_t(rest)].right;
            update(tree);
            nodes[size_t(rest)].right = tree;
            update(rest);
            right = rest;
        }
    } else if (offset >= before + length) {
        qint32 rest;
        split(nodes, nodes[size_t(tree)].right, offset - before - length, rest, right, update,
              subtreeLength, cut);
        nodes[size_t(tree)].right = rest;
        update(tree);
        left = tree;
    } else {
        const qint32 after = nodes[size_t(tree)].right;
        const qint32 tail = cut(tree, offset - before);
        nodes[size_t(tree)].right = -1;
        update(tree);
        left = tree;
        right = merge(nodes, tail, after, update);
    }
}

} // namespace Treap
