// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QtGlobal>

#include <utility>
#include <vector>

// What the engine's treaps (PieceTree, StyleRunTree) are built on: a pool of
// nodes named by index, -1 for none, and the two operations over it. A node has
// left, right, priority and length (its own stretch); update(node) recomputes what
// a node caches of its subtree, subtreeLength(node) reads the cached length.
namespace Treap {

// The nodes of one tree, kept in a vector: a node freed leaves its slot to the
// next one made, so a tree edited for long does not grow with its history.
template <typename Node>
class Pool {
public:
    // Adds node with a priority of its own and answers its index.
    qint32 add(Node node)
    {
        // xorshift32: cheap, and the same sequence in every run.
        m_random ^= m_random << 13;
        m_random ^= m_random >> 17;
        m_random ^= m_random << 5;
        node.priority = m_random;
        if (!m_free.empty()) {
            const qint32 index = m_free.back();
            m_free.pop_back();
            m_nodes[size_t(index)] = node;
            return index;
        }
        m_nodes.push_back(node);
        return qint32(m_nodes.size() - 1);
    }
    // The slot of node is free again; node is not to be read after.
    void release(qint32 node) { m_free.push_back(node); }

    Node& operator[](size_t node) { return m_nodes[node]; }
    const Node& operator[](size_t node) const { return m_nodes[node]; }
    // Every slot, freed ones included, for a copy of the whole tree.
    const std::vector<Node>& allSlots() const { return m_nodes; }
    // Nodes in use.
    qint64 liveCount() const { return qint64(m_nodes.size() - m_free.size()); }
    // Bytes held beyond the pool itself.
    qint64 heapBytes() const
    {
        return qint64(m_nodes.capacity() * sizeof(Node) + m_free.capacity() * sizeof(qint32));
    }
    void swap(Pool& other) noexcept
    {
        m_nodes.swap(other.m_nodes);
        m_free.swap(other.m_free);
        std::swap(m_random, other.m_random);
    }

private:
    std::vector<Node> m_nodes;
    std::vector<qint32> m_free;
    quint32 m_random = 0x9E3779B9u;
};

// Joins two trees, every offset of a before every offset of b.
template <typename Nodes, typename Update>
qint32 merge(Nodes& nodes, qint32 a, qint32 b, const Update& update)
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
template <typename Nodes, typename Update, typename SubtreeLength, typename Cut>
void split(Nodes& nodes, qint32 tree, qint64 offset, qint32& left, qint32& right,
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
