/*
 * Keeps the one process-wide AppGlobals and fills its three charset lists; the name utf8WithBom()
 * encodes as also brings that entry into the save list.
 */
#include "text/appglobals.h"

#include "text/charsetcatalogue.h"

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
    if (name == CharsetCatalogue::encodingOf(CharsetCatalogue::utf8WithBom()))
        saveCharsets.append(CharsetCatalogue::utf8WithBom());
}
