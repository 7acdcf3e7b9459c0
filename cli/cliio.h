#pragma once

#include <QByteArray>
#include <QString>

// The command line's streams. Texts go out in the locale's charset (through the locale codec,
// which keeps the bytes of file names that are not valid UTF-8); content goes out byte for byte.

// "velquin-cli: MESSAGE" and a line end on standard error.
void printError(const QString &message);
// A line of its own on standard error, without the program's name.
void printErrorLine(const QString &line);
// The text as it is, on standard output; false when it could not be written.
bool printText(const QString &text);
// One line of a long run (a line per file): held back while standard output is no terminal.
bool printLineOfMany(const QString &text);
// Writes out what printLineOfMany() holds back; false when it can't be written.
bool flushOutput();

// The system's text for the error of the last failed call (errno), in the locale's language.
QString lastSystemError();

// Reads standard input to its end. Fails on a read error, or when the input is bigger than a byte
// array can hold; `error` then says why, as a user text.
bool readStandardInput(QByteArray *bytes, QString *error);

// Writes the bytes to standard output, or to the file at `path` when it is given and not "-". A
// file is written under a temporary name beside it and takes the name only once every byte is
// written, so a failed write leaves an older file of that name as it was.
bool writeResult(const QByteArray &bytes, const QString &path, QString *error);
