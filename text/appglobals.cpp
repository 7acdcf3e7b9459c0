#include "text/appglobals.h"

AppGlobals *AppGlobals::instance()
{
    static AppGlobals globals;
    return &globals;
}

void AppGlobals::addCharset(const QString &name)
{
    fromCharsets.append(name);
    toCharsets.append(name);
    saveCharsets.append(name);
    if (name == QLatin1String("utf-8"))
        saveCharsets.append(QStringLiteral("utf-8 (BOM)"));
}
