// mainwin: the nine toolbar buttons.
#include "editor/mainwin.h"

#include "app/App.h"
#include "editor/PictureCanvas.h"

bool mainwin::CanvasMouseDown(int number, PictureCanvas*, int, int)
{
    if (number == 1)
        App::instance() ? static_cast<App*>(App::instance())->FileNew() : false;
    return false;
}

void mainwin::CanvasMouseEnter(int, PictureCanvas* canvas)
{
    canvas->setCursor(Qt::PointingHandCursor);
}
