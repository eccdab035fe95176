// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QtGlobal>

// Shows the wait cursor while a command works through a big text, and puts the
// normal cursor back when it goes out of scope, also when an exception leaves.
// Two states: showing (the text was big enough to notice a pause) or idle.
class BusyCursor {
public:
    // textLength in UTF-16 units; short texts finish before anyone could see it.
    explicit BusyCursor(qsizetype textLength);
    ~BusyCursor();

    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    bool showing() const { return m_showing; }

private:
    bool m_showing = false;
};
