#include "app/App.h"
#include "app/ExceptionBoundary.h"

int main(int argc, char** argv)
{
    App app(argc, argv);
    try {
        App::mainwin();
        return app.exec();
    } catch (...) {
        ExceptionBoundary::report(std::current_exception());
        return 1;
    }
}
