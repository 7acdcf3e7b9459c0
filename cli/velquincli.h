#pragma once

#include <QStringList>

// Exit statuses of the command line, as GNU tools use them.
enum CliExitStatus {
    CliSuccess = 0,
    CliRefused = 1,  // a file or the input was refused, or could not be read or written
    CliBadUsage = 2,
};

// Runs the command line `arguments` (the program's name first, as QCoreApplication gives them),
// printing to the standard streams, and returns the exit status. Needs the application object
// and the language set up (cli/clitexts.h).
int runVelquinCli(const QStringList &arguments);
