// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/view/ViewLayoutCache.h"

#include <QPalette>
#include <QRect>

#include <functional>
#include <utility>
#include <vector>

class QPainter;
class TextDocument;

// Draws the rows of a view: the text of each piece laid out, the selection over
// it, and the caret. Draws what the layout cache holds; the view decides what is
// shown and lays it out first, so a paint lays out nothing new.
class ViewPainter {
public:
    // What one paint shows.
    struct Scene {
        ViewLayoutCache::RowPos top;   // the row at the top of the view
        qreal height = 0;              // of the view
        qint64 selectionStart = 0;
        qint64 selectionEnd = 0;
        ViewLayoutCache::RowPos caret {-1, 0};   // the caret's row; line -1 when none is drawn
        bool caretShown = false;                 // the blink's phase
        std::function<QRect()> caretRect;        // asked only when the caret's row is drawn
        QPalette palette;
        // Ranges of the rows shown drawn with a quiet background, as document offsets, in order.
        std::vector<std::pair<qint64, qint64>> marks;
    };

    ViewPainter(const TextDocument* document, const ViewLayoutCache* cache);

    // Draws the rows of scene that meet clip; answers where the caret's row put it
    // (widened by a pixel each side, for the blink to repaint), empty when not drawn.
    QRect paint(QPainter& painter, const QRectF& clip, const Scene& scene) const;

private:
    // The marks of scene inside the piece starting at pieceStart, as ranges of its layout.
    static void addMarks(QList<QTextLayout::FormatRange>& ranges, const ViewLayoutCache::Piece& piece,
                         qint64 pieceStart, const Scene& scene);

    const TextDocument* m_document;
    const ViewLayoutCache* m_cache;
};
