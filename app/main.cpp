#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "text/filenamecodec.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {
// Help and version are printed without a window, so they work where no display is.
bool printedWithoutWindow(int argc, char *argv[])
{
    QCoreApplication console(argc, argv);
    installQtTranslation();
    const CommandLineRequest request = parseCommandLine(QCoreApplication::arguments(), QDir::currentPath());
    if (request.action != CommandLineRequest::PrintHelp && request.action != CommandLineRequest::PrintVersion)
        return false;
    std::fputs(request.output.toLocal8Bit().constData(), stdout);
    return true;
}
}

int main(int argc, char *argv[])
{
    // Before any application object, which already reads the program's own path.
    installFileNameCodec();
    if (printedWithoutWindow(argc, argv))
        return 0;

    // Built after the console pass: QApplication takes its own options (-platform, -style) out
    // of the arguments before the program reads them.
    QApplication app(argc, argv);
    setUpApplication();
    const CommandLineRequest request = parseCommandLine(QCoreApplication::arguments(), QDir::currentPath());
    if (request.action != CommandLineRequest::OpenWindow) {
        std::fprintf(stderr, "velquin: %s\n", request.output.toLocal8Bit().constData());
        return 1;
    }
    for (const QString &path : request.ignoredPaths)
        std::fprintf(stderr, "velquin: %s\n",
                     QCoreApplication::translate("CommandLine", "открыт только первый путь, пропущен: %1")
                         .arg(path)
                         .toLocal8Bit()
                         .constData());

    prepareAppGlobals();
    auto *window = new MainWindow;
    window->show();
    // Once the window is up, so that a long search shows its progress in it.
    if (!request.path.isEmpty())
        QTimer::singleShot(0, window, [window, path = request.path] { window->openPath(path); });
    const int exitCode = app.exec();
    delete window;
    return exitCode;
}
