#include "app/startup.h"

#include "app/apppaths.h"
#include "text/appglobals.h"
#include "text/filenamecodec.h"

void prepareAppGlobals()
{
    // Before any file name is used; main() has done it already, tests do it here.
    installFileNameCodec();
    AppGlobals *globals = AppGlobals::instance();
    globals->logFilePath = logFilePathForApp();
    if (!globals->fromCharsets.isEmpty())
        return;
    for (const char *charset : {"windows-1251", "koi8-r", "cp866", "ISO 8859-5", "utf-8"})
        globals->addCharset(QString::fromLatin1(charset));
}
