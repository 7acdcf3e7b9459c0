#include "cli/clitexts.h"
#include "cli/velquincli.h"
#include "text/filenamecodec.h"
#include "text/filetimes.h"

#include <QCoreApplication>

#include <clocale>

int main(int argc, char *argv[])
{
    // The codec that keeps the bytes of file names that are not valid UTF-8 depends on the
    // locale's charset, so the locale is taken from the environment first; and both come before
    // the application object, which already reads the program's own path.
    readLocalTimeZoneOnce();
    std::setlocale(LC_ALL, "");
    installFileNameCodec();
    QCoreApplication app(argc, argv);
    useCliLanguage(cliLanguageFromEnvironment());
    return runVelquinCli(QCoreApplication::arguments());
}
