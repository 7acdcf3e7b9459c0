#pragma once

#include <QByteArray>
#include <QString>

// The command line speaks Russian or English by the locale. Its texts are written in Russian, as
// the window's are, and cliText() gives them in the chosen language from the program's own table;
// the text library's reasons (conversion faults, binary content) are looked up in the same table.

enum class CliLanguage { Russian, English };

// The language for the locale variables, taken as the C library does: the first that is set of
// LC_ALL, LC_MESSAGES and LANG. A locale whose name begins with "ru" is Russian, any other English.
CliLanguage cliLanguageFor(const QByteArray &lcAll, const QByteArray &lcMessages, const QByteArray &lang);
// The same for this process's environment.
CliLanguage cliLanguageFromEnvironment();

// Makes every later cliText() and every text of the text library speak `language`. Call it once,
// after the application object exists.
void useCliLanguage(CliLanguage language);

// A text of the command line in the language in use; `russian` must be one of the table's texts
// (a text missing from the table stays Russian).
QString cliText(const char *russian);

// The help of --help, in the language in use.
QString cliHelpText();

// The English text the table gives for a Russian one, or an empty string when it has none.
QString englishCliText(const char *russian);
