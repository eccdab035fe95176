// SPDX-License-Identifier: GPL-3.0-or-later
// mainwin: the nine toolbar buttons. Each repeats a menu command on the press,
// whether or not the menu item is enabled just now.
#include "editor/mainwin.h"

#include "base/RuntimeExceptionPlus.h"
#include "commands/MenuBar1.h"
#include "editor/PictureCanvas.h"
#include "undo/UndoStack.h"

bool mainwin::CanvasMouseDown(int number, PictureCanvas*, int, int)
{
    switch (number) {
    case 1:
        MenuBar1::instance().routeToApplication(QStringLiteral("FileNew"));
        break;
    case 2:
        docopen();
        break;
    case 3:
        docsave();
        break;
    case 4:
        docsaveas();
        break;
    case 5:
        printdocument(QStringLiteral("vorlen"));
        break;
    case 6:
        // The body of Edit > Undo, with its label on the trail; with nothing to
        // undo the stack itself beeps and says so.
        RuntimeExceptionPlus::guarded("UndoWindow.EditUndo", [&] { uMgr->Undo(); });
        break;
    case 7:
        RuntimeExceptionPlus::guarded("UndoWindow.EditRedo", [&] { uMgr->Redo(); });
        break;
    case 8:
        _EditFind_Action(1);
        break;
    case 9:
        _EditFindReplace_Action(1);
        break;
    default:
        break;
    }
    return false;
}

void mainwin::CanvasMouseEnter(int, PictureCanvas* canvas)
{
    canvas->setCursor(Qt::PointingHandCursor);
}
