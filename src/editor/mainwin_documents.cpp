// mainwin: document commands (Open, Save, Save As, Quit) and printing.
#include "editor/mainwin.h"

#include <QApplication>

bool mainwin::_FileOpen_Action()
{
    docopen();
    return false;
}

bool mainwin::_FileSave_Action()
{
    docsave();
    return false;
}

bool mainwin::_FileSaveAs_Action()
{
    docsaveas();
    return false;
}

bool mainwin::_FileQuit_Action()
{
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
    return true;
}

void mainwin::docopen()
{
}

void mainwin::docsave()
{
}

void mainwin::docsaveas()
{
}

void mainwin::updatetitle()
{
}

bool mainwin::_Fileprint_Action()
{
    return false;
}
