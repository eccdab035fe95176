// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/view/ViewPainter.h"

#include "engine/TextDocument.h"

#include <QPainter>

#include <algorithm>

ViewPainter::ViewPainter(const TextDocument* document, const ViewLayoutCache* cache)
    : m_document(document), m_cache(cache)
{
}

QRect ViewPainter::paint(QPainter& painter, const QRectF& clip, const Scene& scene) const
{
    using RowPos = ViewLayoutCache::RowPos;
    using Piece = ViewLayoutCache::Piece;
    constexpr qreal Margin = ViewLayoutCache::Margin;
    const qreal height = m_cache->rowHeight();
    // A row's ink may stand a little beyond the row: every row whose ink may meet
    // clip is drawn, so that a part repainted shows what a whole paint shows.
    const qreal reach = m_cache->inkReach();
    const qreal top = clip.top() - reach;
    const qreal bottom = std::min<qreal>(clip.bottom() + 1 + reach, scene.height);
    painter.setPen(scene.palette.color(QPalette::Text));

    QTextCharFormat selected;
    selected.setBackground(scene.palette.brush(QPalette::Highlight));
    selected.setForeground(scene.palette.brush(QPalette::HighlightedText));
    const qint64 selStart = scene.selectionStart;
    const qint64 selEnd = scene.selectionEnd;

    RowPos at = scene.top;
    qreal y = Margin;
    const QTextLayout* drawn = nullptr;
    QRect caretPainted;
    while (y < bottom) {
        const Piece piece = m_cache->pieceOfRow(at.line, at.row);
        if (y + height > top && piece.layout != drawn) {
            drawn = piece.layout;
            const QPointF origin(Margin, y - (at.row - piece.firstRow) * height);
            const qint64 pieceStart = m_document->lineStart(at.line) + piece.start;
            const qint64 pieceLength = piece.layout->text().size();
            QList<QTextLayout::FormatRange> selections;
            addMarks(selections, piece, pieceStart, scene);   // first: the selection is drawn over them
            const qint64 from = std::max(selStart, pieceStart);
            const qint64 to = std::min(selEnd, pieceStart + pieceLength);
            if (from < to) {
                const qint64 start = ViewLayoutCache::toLayout(piece, from - pieceStart);
                selections.append(
                    {int(start), int(ViewLayoutCache::toLayout(piece, to - pieceStart) - start), selected});
            }
            // Only the piece's own rows: a segment's layout ends with the next one's first row.
            const qreal pieceBottom = std::min(bottom, origin.y() + piece.rows * height);
            const QRectF rows(clip.left(), y, clip.width(), pieceBottom - y);
            // Their ink where it reaches beyond them, but none of rows scrolled
            // away above the view: draw() only skips lines wholly outside its clip,
            // and a line taller than a row (a fallback font's) would show.
            const bool hiddenAbove = at == scene.top && at.row > piece.firstRow;
            painter.save();
            painter.setClipRect(rows.adjusted(0, hiddenAbove ? 0 : -reach, 0, reach), Qt::IntersectClip);
            piece.layout->draw(&painter, origin, selections, rows.adjusted(0, 0, 0, -0.5));
            painter.restore();
        }
        if (at == scene.caret) {
            const QRect rect = scene.caretRect();
            caretPainted = rect.adjusted(-1, 0, 1, 0);
            if (scene.caretShown && !rect.isEmpty())
                painter.fillRect(rect, scene.palette.brush(QPalette::Text));
        }
        qint64 moved = 0;
        const RowPos next = m_cache->moveRows(at, 1, &moved);
        if (moved == 0)
            break;
        if (next.line != at.line)
            drawn = nullptr;
        at = next;
        y += height;
    }
    return caretPainted;
}

void ViewPainter::addMarks(QList<QTextLayout::FormatRange>& ranges, const ViewLayoutCache::Piece& piece,
                           qint64 pieceStart, const Scene& scene)
{
    if (scene.marks.empty())
        return;
    // Quiet: the selection's colour, faint, keeping the text's own colour.
    QColor tint = scene.palette.color(QPalette::Highlight);
    tint.setAlpha(64);
    QTextCharFormat marked;
    marked.setBackground(tint);
    const qint64 pieceEnd = pieceStart + piece.layout->text().size();
    const auto first = std::lower_bound(scene.marks.begin(), scene.marks.end(), pieceStart,
                                        [](const std::pair<qint64, qint64>& mark, qint64 at) { return mark.second <= at; });
    for (auto it = first; it != scene.marks.end() && it->first < pieceEnd; ++it) {
        const qint64 start = ViewLayoutCache::toLayout(piece, std::max(it->first, pieceStart) - pieceStart);
        const qint64 end = ViewLayoutCache::toLayout(piece, std::min(it->second, pieceEnd) - pieceStart);
        if (end > start)
            ranges.append({int(start), int(end - start), marked});
    }
}
