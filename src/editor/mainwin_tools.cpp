// mainwin: text tools (date, time, case) and the tool windows it opens.
#include "editor/mainwin.h"

bool mainwin::_EditFindReplace_Action(int)
{
    return false;
}

bool mainwin::_EditFind_Action(int)
{
    return false;
}

bool mainwin::_EditGotoLine_Action(int)
{
    return false;
}

bool mainwin::_shortdate_Action()
{
    return false;
}

bool mainwin::_longdate_Action()
{
    return false;
}

bool mainwin::_inserttime_Action()
{
    return false;
}

bool mainwin::_toolslowercase_Action()
{
    return false;
}

bool mainwin::_toolsuppercae_Action()
{
    return false;
}

bool mainwin::_toolscapitalize_Action()
{
    return false;
}

bool mainwin::_statmenu_Action()
{
    return false;
}

bool mainwin::_AboutAbout_Action()
{
    return false;
}
