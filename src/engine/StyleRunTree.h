// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/Treap.h"

#include <QList>
#include <QtGlobal>

#include <vector>

// The styles of a document's text as runs keyed by offset: each run a length and
// a style id (an index into a table kept by whoever draws the text; 0 is the
// default style). Edits of the text shift the runs after them. Runs are kept
// maximal (two neighbours never share a style) and never empty.
//
// States: plain (no run at all: every unit has style 0, and only the length is
// kept, so a plain text costs nothing) or styled (runs covering the whole length,
// at least one of them not style 0). An edit that leaves every unit in style 0
// makes the tree plain again.
//
// The runs stand in a treap by position, like the pieces of PieceTree, each node
// keeping its subtree's length, so every operation costs the depth of the tree
// plus the runs it returns or replaces.
class StyleRunTree {
public:
    struct Run {
        qint64 start = 0;
        qint64 length = 0;
        int style = 0;
        bool operator==(const Run& other) const
        {
            return start == other.start && length == other.length && style == other.style;
        }
    };

    StyleRunTree();

    qint64 length() const { return m_length; }
    bool isPlain() const { return m_root < 0; }
    qint64 runCount() const;

    // Gives [from, to), cut to the text, the style.
    void setStyle(qint64 from, qint64 to, int style);
    // The style of the unit at offset; 0 outside the text.
    int styleAt(qint64 offset) const;
    // The runs meeting [from, to), cut to it (and to the text); one run of style 0
    // for a plain text.
    QList<Run> runs(qint64 from, qint64 to) const;

    // Text of length units inserted at offset, in style; false, changing nothing,
    // if offset lies outside [0, length()] or length is negative.
    bool insert(qint64 offset, qint64 length, int style);
    // Text removed from offset, cut at the end; how many units went. Nothing goes
    // for an offset outside the text or a negative length.
    qint64 remove(qint64 offset, qint64 length);

    // Checks the cached lengths, the tree's order and that runs are maximal; the
    // first fault found goes to *problem. For tests.
    bool checkConsistency(QString* problem) const;

private:
    struct Node {
        qint32 left = -1;
        qint32 right = -1;
        quint32 priority = 0;
        int style = 0;
        qint64 length = 0;
        qint64 totalLength = 0;
    };

    qint64 totalLength(qint32 node) const { return node < 0 ? 0 : m_nodes[size_t(node)].totalLength; }
    void update(qint32 node);
    qint32 newNode(qint64 length, int style);
    void freeSubtree(qint32 node);
    qint32 merge(qint32 a, qint32 b);
    void split(qint32 tree, qint64 offset, qint32& left, qint32& right);
    // Takes the first or last run out of tree.
    qint32 takeFirst(qint32& tree);
    qint32 takeLast(qint32& tree);
    // left + run + right, run joined with a neighbour of its style.
    qint32 join(qint32 left, qint32 run, qint32 right);
    // The whole text as one default run, so that a style can be set into it.
    void unplain();
    // Back to plain when everything is in style 0.
    void plainIfDefault();

    Treap::Pool<Node> m_nodes;
    qint32 m_root = -1;
    qint64 m_length = 0;
};
