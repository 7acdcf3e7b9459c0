#pragma once

#include <QDateTime>
#include <QString>

#include "text/filetimes.h"

struct TextFileReadResult
{
    bool ok = false;  // the whole file was read and decoded
    QString errorString;  // why not, when `ok` is false
    QString text;
    QDateTime created;  // the file's times before this read; null when unknown
    QDateTime lastModified;
    FileTimes times;  // the same times as exactly as the platform keeps them
};

struct TextFileWriteResult
{
    bool ok = false;  // the new content is completely in the file
    QString errorString;  // why not; the file then still holds its original bytes
};

// Reads a whole file and decodes it with the named charset. No byte-order mark handling of
// its own: the decoder gets the bytes as they are.
TextFileReadResult readTextFile(const QString &path, const QString &charset);

// Encodes `text` with the named charset and makes it the whole content of the file, in place.
// "utf-8 (BOM)" (any name containing "BOM") writes the mark EF BB BF first. With `textMode`
// line feeds become the platform's line ends. On any failure the file keeps its original bytes.
TextFileWriteResult writeTextFile(const QString &path, const QString &text, const QString &charset, bool textMode);
