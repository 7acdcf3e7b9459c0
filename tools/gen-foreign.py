#!/usr/bin/env python3
"""Generates text/foreigncharsets.cpp: the charsets the detector weighs but the program doesn't
recode, and letter-bigram tables of the languages written in them.

Charset tables come from glibc's charmaps (Debian package locales, /usr/share/i18n/charmaps).
Letter statistics come from Debian's word lists and hunspell dictionaries; install them with

    apt-get install locales wamerican wngerman wfrench wspanish wportuguese witalian wswedish \\
        wdanish wnorwegian wdutch wpolish hunspell-cs hunspell-hu hunspell-hr hunspell-sk \\
        hunspell-sl hunspell-ro hunspell-el hunspell-he

then run from the project folder:

    python3 tools/gen-foreign.py > text/foreigncharsets.cpp

The build uses the generated file alone.

A word list holds each word once, so the tables say how letters follow each other inside words
and at their ends, not how often words are used; that is enough to tell a language's letters
from a Cyrillic text read in the wrong charset.  Each language counts the same: its pair counts
are scaled to one million before the languages of a model are added up.  Hebrew words count in
both directions, since Hebrew files are saved in logical and in visual order.  Entries are
ln P(next | previous) with add-one smoothing, in 1/64 nat, as in text/cyrillicbigrams.cpp.
Python 3 standard library only.
"""
import gzip
import math
import os
import re
import sys
import unicodedata

CHARMAPS = "/usr/share/i18n/charmaps"
SCALE = 64

# Models: name, the letters beyond a-z that it keeps (None: no a-z, only these), word lists.
DICT = "/usr/share/dict"
HUNSPELL = "/usr/share/hunspell"
MODELS = [
    ("Western", True, [
        (DICT + "/american-english", "utf-8"), (DICT + "/ngerman", "utf-8"), (DICT + "/french", "utf-8"),
        (DICT + "/spanish", "utf-8"), (DICT + "/portuguese", "utf-8"), (DICT + "/italian", "utf-8"),
        (DICT + "/swedish", "latin-1"), (DICT + "/danish", "utf-8"), (DICT + "/bokmaal", "latin-1"),
        (DICT + "/dutch", "utf-8"),
    ]),
    ("Central", True, [
        (DICT + "/polish", "utf-8"), (HUNSPELL + "/cs_CZ.dic", "utf-8"), (HUNSPELL + "/sk_SK.dic", "utf-8"),
        (HUNSPELL + "/hu_HU.dic", "utf-8"), (HUNSPELL + "/hr_HR.dic", "utf-8"),
        (HUNSPELL + "/sl_SI.dic", "iso-8859-2"), (HUNSPELL + "/ro_RO.dic", "utf-8"),
    ]),
    ("Greek", False, [(HUNSPELL + "/el_GR.dic", "iso-8859-7")]),
    ("Hebrew", False, [(HUNSPELL + "/he_IL.dic", "utf-8")]),
]

# Charsets: the name the user sees, the charmap, the model (Cyrillic is the detector's own).
CHARSETS = [
    ("windows-1252", "CP1252", "Western"),
    ("ISO 8859-1", "ISO-8859-1", "Western"),
    ("windows-1250", "CP1250", "Central"),
    ("ISO 8859-2", "ISO-8859-2", "Central"),
    ("windows-1253", "CP1253", "Greek"),
    ("ISO 8859-7", "ISO-8859-7", "Greek"),
    ("windows-1255", "CP1255", "Hebrew"),
    ("ISO 8859-8", "ISO-8859-8", "Hebrew"),
    ("MacCyrillic", "MAC-CYRILLIC", "Cyrillic"),
    ("KOI8-U", "KOI8-U", "Cyrillic"),
    ("cp1125", "CP1125", "Cyrillic"),
    ("IBM855", "IBM855", "Cyrillic"),
]
# Letters of the languages that are rarer than the cut in the word lists but belong to them.
EXTRA_LETTERS = {
    "Western": "\u00EB\u00EF\u00EC\u00F9\u00FB\u00FD\u00FF\u0153\u00F4",  # ë ï ì ù û ý ÿ œ ô
    "Central": "\u013A\u0155\u015F\u0163\u00EB\u00E7",  # ĺ ŕ ş ţ ë ç
    "Greek": "\u03CA\u03CB\u0390\u03B0",  # ϊ ϋ ΐ ΰ
    "Hebrew": "\u05E5",  # ץ
}
MODEL_INDEX = {"Cyrillic": 0, "Western": 1, "Central": 2, "Greek": 3, "Hebrew": 4}


# Where a charmap file lags behind the C library's own converter: MAC-CYRILLIC still has Apple's
# old cent sign at 0xA2 next to the Ukrainian small ghe at 0xB6, while iconv, Apple's table since
# Mac OS 9 and the peers' test files have the capital ghe there.
CHARMAP_FIXES = {"MAC-CYRILLIC": {0xA2: 0x0490}}


def read_charmap(name):
    table = [0xFFFD] * 256
    with gzip.open(os.path.join(CHARMAPS, name + ".gz"), "rt", encoding="ascii", errors="replace") as f:
        in_map = False
        for line in f:
            if line.startswith("CHARMAP"):
                in_map = True
                continue
            if line.startswith("END CHARMAP"):
                break
            m = in_map and re.match(r"<U([0-9A-Fa-f]{4,6})>\s+/x([0-9a-fA-F]{2})\s", line)
            if m:
                b = int(m.group(2), 16)
                if table[b] == 0xFFFD:
                    table[b] = int(m.group(1), 16)
    for b in range(128):
        if table[b] != b:
            sys.exit("%s is not ASCII in its lower half" % name)
    for b, code_point in CHARMAP_FIXES.get(name, {}).items():
        table[b] = code_point
    return table


def words(path, encoding):
    with open(path, "rb") as f:
        data = f.read().decode(encoding, errors="replace")
    lines = data.split("\n")
    if path.endswith(".dic"):
        lines = lines[1:]
    for line in lines:
        word = line.split("/", 1)[0].strip()
        if not word or any(c.isdigit() for c in word):
            continue
        # Romanian ș ț are ş ţ in the 8-bit charsets that hold them.
        yield unicodedata.normalize("NFC", word.lower()).replace("\u0219", "\u015F").replace("\u021B", "\u0163")


def alphabet(model, latin, sources):
    """The letters of the model: a-z for Latin models, and every other letter that makes up at
    least 1/20000 of the letters of one of its languages."""
    letters = set("abcdefghijklmnopqrstuvwxyz") if latin else set()
    for path, encoding in sources:
        counts = {}
        total = 0
        for w in words(path, encoding):
            for c in w:
                if c.isalpha() and not ("a" <= c <= "z"):
                    counts[c] = counts.get(c, 0) + 1
                total += len(w)
        for c, n in counts.items():
            if n * 20000 >= total and not unicodedata.category(c).startswith("M"):
                letters.add(c)
    letters |= set(EXTRA_LETTERS.get(model, ""))
    if model == "Hebrew":
        letters = {c for c in letters if 0x05D0 <= ord(c) <= 0x05EA}
    if model == "Greek":
        letters = {c for c in letters if 0x0370 <= ord(c) <= 0x03FF}
    return sorted(letters)


def bigrams(model, letters, sources):
    index = {c: i + 1 for i, c in enumerate(letters)}
    n = len(letters) + 1
    total = [[0.0] * n for _ in range(n)]
    for path, encoding in sources:
        counts = [[0] * n for _ in range(n)]
        pairs = 0
        for w in words(path, encoding):
            variants = [w, w[::-1]] if model == "Hebrew" else [w]
            for v in variants:
                prev = 0
                for c in v:
                    t = index.get(c, 0)
                    if t == 0 and prev == 0:
                        continue
                    counts[prev][t] += 1
                    prev = t
                    pairs += 1
                if prev:
                    counts[prev][0] += 1
                    pairs += 1
        for a in range(n):
            for b in range(n):
                total[a][b] += counts[a][b] * 1e6 / max(pairs, 1)
    table = []
    for a in range(n):
        row_total = sum(total[a]) + n
        table.append([int(round(math.log((total[a][b] + 1) / row_total) * SCALE)) for b in range(n)])
    return table


def c_char16(text):
    return "u\"" + "".join("\\u%04X" % ord(c) for c in text) + "\""


def main():
    out = sys.stdout
    out.write("// Generated by tools/gen-foreign.py from glibc's charmaps and Debian's word lists and\n")
    out.write("// hunspell dictionaries. Do not edit by hand.\n")
    out.write('#include "text/foreigncharsets.h"\n\n')
    out.write("// clang-format off\n")
    model_names = []
    for name, latin, sources in MODELS:
        for path, _ in sources:
            if not os.path.exists(path):
                sys.exit("missing %s: see the install line at the top of this script" % path)
        letters = alphabet(name, latin, sources)
        table = bigrams(name, letters, sources)
        n = len(letters) + 1
        ident = "k%sBigrams" % name
        out.write("// %s: %s\n" % (name, ", ".join(os.path.basename(p) for p, _ in sources)))
        out.write("// Token 0 is a word boundary, tokens 1..%d the letters below. ln P(column | row) in 1/%d nat.\n"
                  % (n - 1, SCALE))
        out.write("static const qint16 %s[%d * %d] = {\n" % (ident, n, n))
        for row in table:
            out.write("    " + ", ".join(str(v) for v in row) + ",\n")
        out.write("};\n\n")
        model_names.append((name, letters, ident))
    out.write("const ForeignLetterModel kForeignLetterModels[kForeignLetterModelCount] = {\n")
    out.write("    {\"Cyrillic\", 0, nullptr, nullptr},\n")
    for name, letters, ident in model_names:
        out.write("    {\"%s\", %d, %s, %s},\n" % (name, len(letters), c_char16("".join(letters)), ident))
    out.write("};\n\n")
    out.write("const ForeignCharset kForeignCharsets[kForeignCharsetCount] = {\n")
    for name, charmap, model in CHARSETS:
        table = read_charmap(charmap)
        out.write("    {\"%s\", %d, {\n" % (name, MODEL_INDEX[model]))
        high = table[128:]
        for i in range(0, 128, 16):
            out.write("        " + ", ".join("0x%04X" % v for v in high[i:i + 16]) + ",\n")
        out.write("    }},\n")
    out.write("};\n")
    out.write("// clang-format on\n")


if __name__ == "__main__":
    main()
