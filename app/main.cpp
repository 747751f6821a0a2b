#include "app/Maindebugmega.h"
#include "app/ProgramStart.h"
#include "app/ProgramWindows.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    prepareApplication();

    ProgramWindows windows;
    windows.main().show();
    return application.exec();
}
