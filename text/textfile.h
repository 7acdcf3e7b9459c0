#pragma once

#include <QDateTime>
#include <QString>

#include "text/conversion.h"
#include "text/filetimes.h"

#include <QByteArray>

struct TextFileReadResult
{
    bool ok = false;  // the whole file was read and decoded
    QString errorString;  // why not, when `ok` is false
    QString text;
    QDateTime created;  // the file's times before this read; null when unknown
    QDateTime lastModified;
    FileTimes times;  // the same times as exactly as the platform keeps them
    ConversionFault invalid;  // bytes the charset couldn't decode; each became U+FFFD in `text`
};

struct TextFileWriteResult
{
    bool ok = false;  // the new content is completely in the file
    QString errorString;  // why not; the file then still holds its original bytes
    ConversionFault unmappable;  // characters the charset lacks; each was written as "?"
};

// A file's whole content, read once, with what must be known of the file before it is changed.
struct FileContentReadResult
{
    bool ok = false;
    QString errorString;
    QByteArray bytes;
    FileTimes times;  // as they were before the read
    // Tells two paths of one file apart from two files (hard links, a symbolic link and its
    // target): equal for the same file, while the file exists.
    QByteArray identity;
    bool tooBig = false;  // bigger than the caller wanted whole; nothing was read
};

// Reads a whole file and decodes it with the named charset. No byte-order mark handling of
// its own: the decoder gets the bytes as they are.
TextFileReadResult readTextFile(const QString &path, const QString &charset);

// Encodes `text` with the named charset and makes it the whole content of the file, in place.
// "utf-8 (BOM)" writes the mark EF BB BF first. With `textMode`
// line feeds become the platform's line ends. On any failure the file keeps its original bytes.
TextFileWriteResult writeTextFile(const QString &path, const QString &text, const QString &charset, bool textMode);

// Reads a whole file as bytes; refuses what isn't a regular file and what doesn't fit in memory.
// A file bigger than `wholeUpTo` bytes is not read: `tooBig` says so.
FileContentReadResult readFileContent(const QString &path, qint64 wholeUpTo = -1);

// Makes `content` the whole content of the file in place, `original` being the content it holds
// now (read by readFileContent), and gives the file back its times. On any failure the file
// keeps its original bytes.
TextFileWriteResult replaceFileContent(const QString &path, const QByteArray &content, const QByteArray &original,
                                       const FileTimes &times);
// The same for the content `read` by readFileContent: a file that changed since that read is
// refused with nothing written.
TextFileWriteResult replaceReadContent(const QString &path, const FileContentReadResult &read,
                                       const QByteArray &content, const FileTimes &times);
