// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/StyleRunTree.h"

#include "engine/Treap.h"

#include <QString>

#include <algorithm>

StyleRunTree::StyleRunTree() = default;

void StyleRunTree::update(qint32 node)
{
    Node& n = m_nodes[size_t(node)];
    n.totalLength = n.length + totalLength(n.left) + totalLength(n.right);
}

qint32 StyleRunTree::newNode(qint64 length, int style)
{
    Node node;
    node.style = style;
    node.length = length;
    node.totalLength = length;
    return m_nodes.add(node);
}

void StyleRunTree::freeSubtree(qint32 node)
{
    if (node < 0)
        return;
    freeSubtree(m_nodes[size_t(node)].left);
    freeSubtree(m_nodes[size_t(node)].right);
    m_nodes.release(node);
}

qint32 StyleRunTree::merge(qint32 a, qint32 b)
{
    return Treap::merge(m_nodes, a, b, [this](qint32 node) { update(node); });
}

void StyleRunTree::split(qint32 tree, qint64 offset, qint32& left, qint32& right)
{
    Treap::split(
        m_nodes, tree, offset, left, right, [this](qint32 node) { update(node); },
        [this](qint32 node) { return totalLength(node); },
        [this](qint32 node, qint64 cut) {
            const Node n = m_nodes[size_t(node)];
            const qint32 tail = newNode(n.length - cut, n.style);
            m_nodes[size_t(node)].length = cut;
            return tail;
        });
}

qint32 StyleRunTree::takeFirst(qint32& tree)
{
    if (tree < 0)
        return -1;
    if (m_nodes[size_t(tree)].left < 0) {
        const qint32 first = tree;
        tree = m_nodes[size_t(first)].right;
        m_nodes[size_t(first)].right = -1;
        update(first);
        return first;
    }
    qint32 left = m_nodes[size_t(tree)].left;
    const qint32 first = takeFirst(left);
    m_nodes[size_t(tree)].left = left;
    update(tree);
    return first;
}

qint32 StyleRunTree::takeLast(qint32& tree)
{
    if (tree < 0)
        return -1;
    if (m_nodes[size_t(tree)].right < 0) {
        const qint32 last = tree;
        tree = m_nodes[size_t(last)].left;
        m_nodes[size_t(last)].left = -1;
        update(last);
        return last;
    }
    qint32 right = m_nodes[size_t(tree)].right;
    const qint32 last = takeLast(right);
    m_nodes[size_t(tree)].right = right;
    update(tree);
    return last;
}

qint32 StyleRunTree::join(qint32 left, qint32 run, qint32 right)
{
    if (run < 0)
        run = takeFirst(right);
    if (run < 0)
        return left;
    const qint32 before = takeLast(left);
    if (before >= 0 && m_nodes[size_t(before)].style == m_nodes[size_t(run)].style) {
        m_nodes[size_t(run)].length += m_nodes[size_t(before)].length;
        update(run);
        m_nodes.release(before);
    } else {
        left = merge(left, before);
    }
    const qint32 after = takeFirst(right);
    if (after >= 0 && m_nodes[size_t(after)].style == m_nodes[size_t(run)].style) {
        m_nodes[size_t(run)].length += m_nodes[size_t(after)].length;
        update(run);
        m_nodes.release(after);
    } else {
        right = merge(after, right);
    }
    return merge(merge(left, run), right);
}

void StyleRunTree::unplain()
{
    if (m_root < 0 && m_length > 0)
        m_root = newNode(m_length, 0);
}

void StyleRunTree::plainIfDefault()
{
    if (m_root >= 0 && m_nodes[size_t(m_root)].style == 0
        && m_nodes[size_t(m_root)].length == m_length) {
        freeSubtree(m_root);
        m_root = -1;
    }
}

qint64 StyleRunTree::runCount() const
{
    return m_nodes.liveCount();
}

void StyleRunTree::setStyle(qint64 from, qint64 to, int style)
{
    from = std::clamp<qint64>(from, 0, m_length);
    to = std::clamp<qint64>(to, from, m_length);
    if (from == to || (isPlain() && style == 0))
        return;
    unplain();
    qint32 left, rest, middle, right;
    split(m_root, from, left, rest);
    split(rest, to - from, middle, right);
    freeSubtree(middle);
    m_root = join(left, newNode(to - from, style), right);
    plainIfDefault();
}

int StyleRunTree::styleAt(qint64 offset) const
{
    if (offset < 0 || offset >= m_length)
        return 0;
    qint32 node = m_root;
    while (node >= 0) {
        const Node& n = m_nodes[size_t(node)];
        const qint64 leftLength = totalLength(n.left);
        if (offset < leftLength) {
            node = n.left;
            continue;
        }
        offset -= leftLength;
        if (offset < n.length)
            return n.style;
        offset -= n.length;
        node = n.right;
    }
    return 0;
}

QList<StyleRunTree::Run> StyleRunTree::runs(qint64 from, qint64 to) const
{
    from = std::clamp<qint64>(from, 0, m_length);
    to = std::clamp<qint64>(to, from, m_length);
    QList<Run> out;
    if (from == to)
        return out;
    if (isPlain()) {
        out.append({from, to - from, 0});
        return out;
    }
    // In order through the runs that meet [from, to), with the start of each subtree.
    std::vector<std::pair<qint32, qint64>> stack;
    qint32 node = m_root;
    qint64 base = 0;
    while (node >= 0 || !stack.empty()) {
        while (node >= 0) {
            const Node& n = m_nodes[size_t(node)];
            const qint64 runStart = base + totalLength(n.left);
            if (from < runStart) {
                stack.emplace_back(node, base);
                node = n.left;
            } else {
                // Nothing on the left meets the range.
                stack.emplace_back(node, base);
                node = -1;
            }
        }
        const auto [current, currentBase] = stack.back();
        stack.pop_back();
        const Node& n = m_nodes[size_t(current)];
        const qint64 runStart = currentBase + totalLength(n.left);
        const qint64 runEnd = runStart + n.length;
        if (runStart >= to)
            break;
        if (runEnd > from) {
            const qint64 start = std::max(from, runStart);
            out.append({start, std::min(to, runEnd) - start, n.style});
        }
        node = n.right;
        base = runEnd;
    }
    return out;
}

bool StyleRunTree::insert(qint64 offset, qint64 length, int style)
{
    if (offset < 0 || offset > m_length || length < 0)
        return false;
    if (length == 0)
        return true;
    if (isPlain() && style == 0) {
        m_length += length;
        return true;
    }
    unplain();
    qint32 left, right;
    split(m_root, offset, left, right);
    m_root = join(left, newNode(length, style), right);
    m_length += length;
    plainIfDefault();
    return true;
}

qint64 StyleRunTree::remove(qint64 offset, qint64 length)
{
    if (offset < 0 || offset > m_length || length <= 0)
        return 0;
    length = std::min(length, m_length - offset);
    if (length == 0)
        return 0;
    m_length -= length;
    if (isPlain())
        return length;
    qint32 left, rest, middle, right;
    split(m_root, offset, left, rest);
    split(rest, length, middle, right);
    freeSubtree(middle);
    m_root = join(left, -1, right);
    plainIfDefault();
    return length;
}

bool StyleRunTree::checkConsistency(QString* problem) const
{
    QString ignored;
    if (!problem)
        problem = &ignored;
    if (isPlain())
        return true;
    if (totalLength(m_root) != m_length) {
        *problem = QStringLiteral("runs cover %1 units of %2").arg(totalLength(m_root)).arg(m_length);
        return false;
    }
    // Through the tree in order, checking each node and its neighbour.
    std::vector<qint32> stack;
    qint32 node = m_root;
    int previousStyle = 0;
    bool first = true;
    qint64 seen = 0;
    bool styled = false;
    qint64 visited = 0;
    while (node >= 0 || !stack.empty()) {
        while (node >= 0) {
            stack.push_back(node);
            node = m_nodes[size_t(node)].left;
        }
        const qint32 current = stack.back();
        stack.pop_back();
        const Node& n = m_nodes[size_t(current)];
        auto fail = [&](const QString& what) {
            *problem = QStringLiteral("run %1 at %2: %3").arg(current).arg(seen).arg(what);
            return false;
        };
        if (n.length <= 0)
            return fail(QStringLiteral("empty"));
        if (!first && n.style == previousStyle)
            return fail(QStringLiteral("same style as the run before it"));
        if (n.totalLength != n.length + totalLength(n.left) + totalLength(n.right))
            return fail(QStringLiteral("subtree length %1 is wrong").arg(n.totalLength));
        for (const qint32 child : {n.left, n.right})
            if (child >= 0 && m_nodes[size_t(child)].priority > n.priority)
                return fail(QStringLiteral("child %1 outranks it").arg(child));
        styled = styled || n.style != 0;
        previousStyle = n.style;
        first = false;
        seen += n.length;
        ++visited;
        node = n.right;
    }
    if (!styled) {
        *problem = QStringLiteral("runs kept for a text all in the default style");
        return false;
    }
    if (visited != runCount()) {
        *problem = QStringLiteral("%1 runs in the tree, %2 counted as used").arg(visited).arg(runCount());
        return false;
    }
    return true;
}
