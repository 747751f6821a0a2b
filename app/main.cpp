#include "app/Maindebugmega.h"
#include "app/ProgramStart.h"
#include "app/ProgramWindows.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    prepareApplication();

    // The archive and the constants lie below the folder the program is started in.
    ProgramWindows windows(Settings(), QDir::currentPath());
    windows.main().show();
    return application.exec();
}
