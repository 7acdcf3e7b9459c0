#pragma once

#include <QString>

class QFileDevice;

// The program's own Russian texts for the operating system's common error numbers, so that a
// failure reads the same whatever the locale: Qt gives a few of these in fixed English and the
// rest in the language of the locale's C library messages.

// The text for `errorNumber` (an errno value); empty for a number the program has no text for.
QString russianSystemError(int errorNumber);

// The text for `errorNumber` in Russian where the program has one, else the system's own.
QString systemErrorText(int errorNumber);

// The error number whose Russian text (untranslated, as the table holds it) is `text`; 0 for none.
// Lets a program that speaks another language give the system's own message instead.
int systemErrorNumberOf(const char *text);

// `qtText`, an error text Qt built for a file, with the system's message in it put in Russian:
// the whole text ("No such file or directory") or its end ("Cannot open for output: Permission
// denied"). A text without a known message comes back unchanged.
QString russianFileError(const QString &qtText);

// The file's last error, as russianFileError gives it.
QString fileErrorText(const QFileDevice &file);
