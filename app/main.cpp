#include "app/mainwindow.h"
#include "app/startup.h"
#include "text/filenamecodec.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before the application object, which already reads the program's own path.
    installFileNameCodec();
    QApplication app(argc, argv);
    prepareAppGlobals();

    auto *window = new MainWindow;
    window->show();
    const int exitCode = app.exec();
    delete window;
    return exitCode;
}
