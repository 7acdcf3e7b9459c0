#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "text/filetimes.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "velquin: %s\n", text.toLocal8Bit().constData());
}

// The command line is checked before the window's application object exists: that object needs
// a display, and without one the toolkit aborts the process before the program could say that an
// option was wrong. Help and version are printed here too, so they work where no display is.
// Returns the exit status when the program ends here, -1 when the window is to open.
int handledWithoutWindow(int argc, char *argv[])
{
    QCoreApplication console(argc, argv);
    installQtTranslation();
    const CommandLineRequest request =
        parseCommandLine(withoutToolkitOptions(QCoreApplication::arguments()), QDir::currentPath());
    switch (request.action) {
    case CommandLineRequest::PrintHelp:
    case CommandLineRequest::PrintVersion: std::fputs(request.output.toLocal8Bit().constData(), stdout); return 0;
    case CommandLineRequest::Refuse:
        printError(request.output);
        printError(QCoreApplication::translate("CommandLine", "справка: velquin --help"));
        return kUsageExitCode;
    case CommandLineRequest::OpenWindow: break;
    }
    if (!displayAvailable(QCoreApplication::arguments())) {
        printError(QCoreApplication::translate(
            "CommandLine", "нет графического дисплея (не заданы DISPLAY и WAYLAND_DISPLAY), окно открыть нельзя"));
        return kNoDisplayExitCode;
    }
    return -1;
}

}  // namespace

int main(int argc, char *argv[])
{
    // The locale first, then the codec that keeps every file name's bytes, whose choice depends
    // on the locale's charset; both before any application object, which reads the program's
    // own path.
    readLocalTimeZoneOnce();
    prepareLocale();
    const int earlyExit = handledWithoutWindow(argc, argv);
    if (earlyExit >= 0)
        return earlyExit;

    // QApplication takes its own options (-platform, -style) out of the arguments before the
    // program reads them again.
    QApplication app(argc, argv);
    setUpApplication();
    const CommandLineRequest request = parseCommandLine(QCoreApplication::arguments(), QDir::currentPath());
    if (request.action != CommandLineRequest::OpenWindow) {
        printError(request.output);
        return kUsageExitCode;
    }

    prepareAppGlobals();
    auto *window = new MainWindow;
    window->show();
    // Once the window is up, so that a long search shows its progress in it.
    if (!request.paths.isEmpty())
        QTimer::singleShot(0, window, [window, paths = request.paths] { window->openPaths(paths); });
    const int exitCode = app.exec();
    delete window;
    return exitCode;
}
