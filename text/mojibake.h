#pragma once

#include "text/conversion.h"

#include <QString>
#include <QVector>

// A text recoded as the recode-text panes show text: each character that windows-1251 has stands
// for the byte that encodes it there.
struct ShownRecode
{
    QString text;
    // Characters that windows-1251 lacks (é, emoji, CJK): no byte of the text, so they are left
    // as they were, where `from` would have to read them or `to` can't write them.
    ConversionFault keptAsIs;
    ConversionFault invalid;  // bytes that `from` can't decode, each shown as U+FFFD
    ConversionFault unmappable;  // characters that `to` lacks, each shown as "?"

    bool isExact() const { return invalid.isExact() && unmappable.isExact(); }
};

// `text` taken as bytes in `from`, written in `to` and shown through windows-1251 again. Taken in
// windows-1251 itself, the text is read as it is, characters outside windows-1251 included, so a
// text that was in windows-1251 and read as another charset comes back whole (ё « » — № too).
ShownRecode recodeShownText(const QString &text, const QString &from, const QString &to);

// One recode of a text shown through windows-1251: its bytes are read as `from` and written as `to`.
struct CharsetRecode
{
    QString from;
    QString to;
};

// What turns a garbled text (mojibake) back into plausible Cyrillic text.
struct MojibakeRepair
{
    bool found = false;  // a repair makes the text clearly more plausible
    // Empty when the text stands for windows-1251 bytes, as the recode panes show text. Otherwise
    // the text shows bytes through "ISO 8859-1" or "windows-1252" (a Western viewer or web page),
    // and `recodes` holds one step whose `to` is "windows-1251": the bytes are really in `from`.
    QString view;
    QVector<CharsetRecode> recodes;  // applied in order; one or two
    QString text;  // the whole text repaired
    double gain = 0;  // how much more plausible the repaired text is than the original, in nats
};

// Searches every recode between two charsets of the catalogue, every chain of two such recodes
// (a text recoded wrongly twice), and the reading of the text's Latin-1 or windows-1252 bytes in
// each charset of the catalogue; the winner is the most plausible Cyrillic text by the letter-
// bigram model, a shorter chain winning a near tie. UTF-8 copied from a windows-1252 view has
// usually lost the bytes that windows-1252 leaves undefined; each lost byte is put back as the one
// that gives the likelier letter between its neighbours (a guess where they don't decide). The search looks at the first few thousand
// characters; the repair found is applied to the whole text.
MojibakeRepair findMojibakeRepair(const QString &text);

// The text with `recodes` applied (through `view` first when it is set), as the repair does it.
QString applyMojibakeRepair(const QString &text, const QString &view, const QVector<CharsetRecode> &recodes);

// Whether a text that no repair improves reads as it is: its letters look like Cyrillic or
// Latin text, not like the symbols and stray letters of a wrong reading.
bool mojibakeRepairNeedless(const QString &text);
