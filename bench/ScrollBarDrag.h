// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>

#include <functional>

class StyledEditField;

// The text area's vertical scroll bar dragged with the mouse from the top to the
// bottom, as a person drags it: a press on the slider, moves down the groove in
// equal steps a frame apart (60 a second), a release. Each move is one frame,
// timed from the mouse event to the viewport painted (a paint held for its frame
// included), with
// the paints and the layouts it caused, so a frame that painted nothing or laid
// out nothing new shows.
namespace ScrollBarDrag {

struct Frame {
    double ms = 0;
    double cpuMs = 0;        // of the process: on a busy machine, what the frame itself took
    int paints = 0;          // of the viewport
    qint64 layouts = 0;      // lines (or segments) laid out
    qint64 units = 0;        // UTF-16 units laid out
    qint64 linesMoved = 0;   // how far the top line went
};

struct Result {
    QList<Frame> frames;
    int rowsShown = 0;       // the scroll bar's page step
    int finalValue = 0, maximum = 0;
    qint64 finalTopLine = 0;
    QString problem;         // empty when the drag went from top to bottom
};

Result drag(StyledEditField* area, int positions, const std::function<void()>& settle);

} // namespace ScrollBarDrag
