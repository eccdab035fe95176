// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPixmap>

// The toolbar pictures, each loaded once from the program's resources by its
// file name on first use and kept for the rest of the run.
const QPixmap& iconew();
const QPixmap& icoopen();
const QPixmap& icosave();
const QPixmap& icosaveas();
const QPixmap& icoprint();
const QPixmap& icoundo();
const QPixmap& icoeditredo();
const QPixmap& icofind();
const QPixmap& icofindreplace();
