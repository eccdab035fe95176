// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>
#include <QString>

// One stretch of text in a single style: the unit a StyledText is made of.
// A plain value. A default run has empty text, no font name, size 0, none of
// bold/italic/underline and black text; a field's default run carries its font.
struct StyleRun {
    QString Text;
    QString Font;      // font family name
    double Size = 0;   // point size
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QColor TextColor = QColor(Qt::black);

    // Whether other has the same attributes (the text is not compared).
    bool sameStyle(const StyleRun& other) const;

    bool operator==(const StyleRun& other) const;
    bool operator!=(const StyleRun& other) const { return !(*this == other); }
};
