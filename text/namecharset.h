#pragma once

#include <QByteArray>
#include <QString>

// The charset that the bytes of a file name which is not UTF-8 are most likely in: "windows-1251",
// "cp866" or "koi8-r", the charsets that old Windows, DOS and Unix disks stored Cyrillic names in.
// A plausibility guess over the three decodings, made for short texts such as names: lowercase
// Russian letters count most, common letters more than rare ones, capitals where words begin;
// punctuation, symbols and box-drawing characters count against a charset. Ties go to the
// charset named first above. A name wholly in capitals (ПРИВЕТ in windows-1251 reads as ожибер
// in koi8-r) can't be told apart this way and is taken for the lowercase reading.
QString likelyNameCharset(const QByteArray &bytes);
