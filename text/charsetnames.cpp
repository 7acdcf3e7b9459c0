/*
 * Maps the ways a charset may be spelled onto the program's catalogue names, all from one static
 * table of names, aliases and an output-only flag. charsetForName() looks a spelling up in it;
 * isOutputOnlyCharset() reads the flag of a catalogue name.
 */
#include "text/charsetnames.h"

const QVector<CharsetSpellings> &charsetSpellings()
{
    // Only names that glibc's iconv really gives these tables under (its gconv-modules and
    // built-in names): "KOI8" or "CP1251-R" would be guesses. "CYRILLIC" is iconv's name for
    // ISO 8859-5, so it means that here too.
    static const QVector<CharsetSpellings> spellings = {
        {QStringLiteral("windows-1251"), {QStringLiteral("CP1251"), QStringLiteral("MS-CYRL")}, false},
        {QStringLiteral("koi8-r"), {QStringLiteral("KOI8R"), QStringLiteral("CSKOI8R")}, false},
        {QStringLiteral("cp866"), {QStringLiteral("IBM866"), QStringLiteral("866"), QStringLiteral("CSIBM866")}, false},
        {QStringLiteral("ISO 8859-5"),
         {QStringLiteral("ISO-8859-5"), QStringLiteral("ISO_8859-5"), QStringLiteral("ISO_8859-5:1988"),
          QStringLiteral("ISO8859-5"), QStringLiteral("ISO88595"), QStringLiteral("8859_5"),
          QStringLiteral("ISO-IR-144"), QStringLiteral("CYRILLIC"), QStringLiteral("CSISOLATINCYRILLIC"),
          QStringLiteral("IBM915"), QStringLiteral("CP915")},
         false},
        {QStringLiteral("utf-8"), {QStringLiteral("UTF8")}, false},
        {QStringLiteral("utf-8 (BOM)"),
         {QStringLiteral("UTF-8-BOM"), QStringLiteral("UTF8-BOM"), QStringLiteral("UTF-8-SIG")},
         true},
    };
    // The table is built on the first call and shared by reference with every caller.
    return spellings;
}

QString charsetForName(const QString &spelling)
{
    // Trimming and the case-insensitive match let " cp1251 " give "windows-1251" and "Koi8R" give
    // "koi8-r".
    const QString wanted = spelling.trimmed();
    for (const CharsetSpellings &charset : charsetSpellings()) {
        if (wanted.compare(charset.name, Qt::CaseInsensitive) == 0)
            return charset.name;
        for (const QString &alias : charset.aliases) {
            if (wanted.compare(alias, Qt::CaseInsensitive) == 0)
                return charset.name;
        }
    }
    // An empty string means the spelling names no catalogue charset.
    return QString();
}

bool isOutputOnlyCharset(const QString &name)
{
    for (const CharsetSpellings &charset : charsetSpellings()) {
        // This match is exact and case-sensitive, so an alias or a differently cased name falls
        // through to false.
        if (charset.name == name)
            return charset.outputOnly;
    }
    return false;
}
