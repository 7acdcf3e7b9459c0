#pragma once

#include <QByteArray>
#include <QString>

// The charset that the bytes of a file name which is not UTF-8 are most likely in: "windows-1251",
// "cp866" or "koi8-r", the charsets that old Windows, DOS and Unix disks stored Cyrillic names in.
// A plausibility guess over the three decodings, made for short texts such as names: each Russian
// letter counts by how common it is in Russian text, small letters a little more than capitals;
// a capital right after a small letter, punctuation, symbols and box-drawing characters count
// against a charset. Ties go to the charset named first above. Measured on 101 distinct Russian
// words of everyday program texts, each in the three charsets: small letters and
// capitalised words are right 98-100% of the time; words wholly in capitals only 60-70% in
// windows-1251 and koi8-r (their capitals are each other's small letters: ПРИВЕТ in windows-1251
// reads as ожибер in koi8-r), 100% in cp866. This is the one place that guesses a name's charset:
// a better model (letter pairs read capitals right) can take over its body.
QString likelyNameCharset(const QByteArray &bytes);
