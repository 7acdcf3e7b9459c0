#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// One charset of the catalogue with the other spellings that name it: iconv's names and aliases
// (as `iconv -l` lists them) and common ones such as "utf-8-bom".
struct CharsetSpellings
{
    QString name;  // as the catalogue and the settings file spell it: "windows-1251", "ISO 8859-5"
    QStringList aliases;
    bool outputOnly = false;  // "utf-8 (BOM)": a way to write UTF-8, not a charset to read
};

// The five charsets and "utf-8 (BOM)", in the catalogue's order.
const QVector<CharsetSpellings> &charsetSpellings();

// The catalogue's name for a spelling of a charset, compared without regard to case; empty when
// the spelling names none of its charsets. "cp1251", "CP1251" and "Windows-1251" give
// "windows-1251", "utf-8-bom" gives "utf-8 (BOM)".
QString charsetForName(const QString &spelling);

// Whether a catalogue name can only be written, never read.
bool isOutputOnlyCharset(const QString &name);
