// mainwin: the status line and the Tab key.
#include "editor/mainwin.h"

void mainwin::editarea_SelChange(StyledEditField*)
{
}

bool mainwin::editarea_KeyDown(StyledEditField*, const QString&)
{
    return false;
}
