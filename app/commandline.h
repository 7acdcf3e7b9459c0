#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. `velquin FILE` opens the file in the recode-text tab,
// `velquin FOLDER` searches the folder in the recode-files tab; --help and --version print and
// exit without a window.
struct CommandLineRequest
{
    enum Action { OpenWindow, PrintHelp, PrintVersion, Refuse };
    Action action = OpenWindow;
    QString path;  // absolute; empty when no path was given
    QStringList ignoredPaths;  // further paths: the window opens only the first
    QString output;  // the text to print: help, version, or why the line was refused
};

// `arguments` as main gets them, the program's name first. Relative paths are taken from
// `workingFolder`.
CommandLineRequest parseCommandLine(const QStringList &arguments, const QString &workingFolder);
