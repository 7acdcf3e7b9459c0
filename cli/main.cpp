#include "cli/clitexts.h"
#include "cli/velquincli.h"
#include "text/filenamecodec.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // Before the application object, which already reads the program's own path: file names
    // given on the command line keep their bytes even when they are not valid UTF-8.
    installFileNameCodec();
    QCoreApplication app(argc, argv);
    useCliLanguage(cliLanguageFromEnvironment());
    return runVelquinCli(QCoreApplication::arguments());
}
