// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPointer>
#include <QTimer>

class UndoableEditField;

// The drop watcher: records text dropped into a field from anywhere, which no
// key or command announces. When the pointer enters a field with a mouse button
// held, it notes the length of the field's text and polls every 100 ms; once
// the button is released it stops, and if the length changed it records the
// text the drop brought as one "Drag" insertion of that field.
//
// States: off (the timer stopped: after construction and after Stop) and
// watching one field (the timer repeating). Entering another field while
// watching switches to that field and its length.
//
// Qt delivers a drag's entry, exit and drop to the field rather than pointer
// entry and exit; the field starts and stops the watcher from those, and a drop,
// which is the release of the button, has the watcher act at once
// (ButtonReleased) instead of at its next tick.
class DropTextTimer : public QTimer {
public:
    DropTextTimer();
    ~DropTextTimer() override;

    // Watches field: takes the length of its text now and starts polling.
    void StartWatching(UndoableEditField* field);
    // Stops polling.
    void Stop();
    // One tick: nothing while a button is held; otherwise what ButtonReleased does.
    void Action();
    // The button was released over the watched field: stops, and records the
    // dropped text when the length of the field's text changed.
    void ButtonReleased();

    // The watched field (nullptr before the first watch or once it is gone).
    UndoableEditField* myEditField() const;
    qint64 oldTextLength() const { return m_oldTextLength; }

private:
    void recordDrop();

    QPointer<UndoableEditField> m_myEditField;
    qint64 m_oldTextLength = 0;
};
