#include "app/startup.h"

#include "app/apppaths.h"
#include "text/appglobals.h"

void prepareAppGlobals()
{
    AppGlobals *globals = AppGlobals::instance();
    globals->logFilePath = logFilePathForApp();
    if (!globals->fromCharsets.isEmpty())
        return;
    for (const char *charset : {"windows-1251", "koi8-r", "cp866", "ISO 8859-5", "utf-8"})
        globals->addCharset(QString::fromLatin1(charset));
}
