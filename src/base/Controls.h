// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class QWidget;

// Builds the named controls the windows place at fixed positions, so that every
// window makes each kind the same way. Names and captions are plain ASCII.
namespace Controls {
// A label, left-aligned and centred vertically.
QLabel* makeLabel(QWidget* parent, const char* name, const char* text, const QRect& geometry);
// A push button.
QPushButton* makeButton(QWidget* parent, const char* name, const char* text, const QRect& geometry);
// A one-line text field with no length limit of its own.
QLineEdit* makeField(QWidget* parent, const char* name, const QRect& geometry);
// Lets the Escape key close a tool window, from whichever of its controls has the focus.
void closeOnEscape(QWidget* window);
}
