#pragma once

#include <QString>
#include <QStringList>

// The charsets the program converts between, once for the whole program: the five charsets as
// the sources of a recode, the five and "utf-8 (BOM)" as its targets, and the automatic source
// of the batch, which is a value ("auto"), not a label.
namespace CharsetCatalogue {

// The automatic source: each file's charset is found from its bytes. Also what the settings store.
QString autoKey();
// The label the combos show for autoKey().
QString autoLabel();

// "windows-1251", "koi8-r", "cp866", "ISO 8859-5", "utf-8": the names shown, stored and logged.
QStringList charsets();
// The charsets followed by "utf-8 (BOM)".
QStringList targets();
// "utf-8 (BOM)": UTF-8 that starts with the byte-order mark.
QString utf8WithBom();
bool writesByteOrderMark(const QString &target);
// The charset whose bytes a target writes: "utf-8" for "utf-8 (BOM)", else the target itself.
QString encodingOf(const QString &target);

// A source as the settings store it: autoKey(), or the automatic entry's old label (which older
// settings stored), become autoKey(); a charset of the catalogue stays itself; anything else is
// empty.
QString sourceFromSetting(const QString &stored);

}  // namespace CharsetCatalogue
