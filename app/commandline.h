#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. `velquin FILE` opens the file in the recode-text tab,
// `velquin FOLDER` searches the folder in the recode-files tab; several paths are all listed in
// the recode-files tab and the first file among them also opens in the recode-text tab. --help
// and --version print and exit without a window.
struct CommandLineRequest
{
    enum Action { OpenWindow, PrintHelp, PrintVersion, Refuse };
    Action action = OpenWindow;
    QStringList paths;  // absolute, in the order given; empty when no path was given
    QString output;  // the text to print: help, version, or why the line was refused
};

// `arguments` as main gets them, the program's name first. Relative paths are taken from
// `workingFolder`; "file://" URLs become local paths, their name bytes kept as they are.
CommandLineRequest parseCommandLine(const QStringList &arguments, const QString &workingFolder);

// `arguments` without the options that the toolkit's application object takes for itself
// (-platform NAME, -style NAME, -reverse, ...), so that they can be checked before that object
// exists, which needs a display.
QStringList withoutToolkitOptions(const QStringList &arguments);

// The exit status of a command line the program refuses, as other command-line tools use it.
constexpr int kUsageExitCode = 2;
// The exit status when the window can't be opened because there is no display.
constexpr int kNoDisplayExitCode = 1;
