#pragma once

#include "cli/cliparser.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What every command does with its line before its own work: --help and --version (which win
// over everything else on the line, as in GNU tools) and the usage errors of the parser.
struct CommandLine
{
    ParsedCliArguments parsed;
    // The command is over before its own work begins: help or version was printed, or the line
    // was bad usage; `status` is the exit status then.
    bool finished = false;
    int status = 0;
};

// Parses a command's arguments with `options` and --help and --version, and deals with the
// three cases above.
CommandLine parseCommandLine(const QStringList &arguments, const QVector<CliOption> &options);

// Prints the usage error and the pointer to --help; returns the exit status of bad usage.
int badUsage(const QString &why);

// The catalogue name of a charset given on the command line, in any of its spellings; empty
// with `error` set (a user text) when it names none.
QString charsetFromArgument(const QString &spelling, QString *error);
