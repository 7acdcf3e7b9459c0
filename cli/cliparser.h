#pragma once

#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// An option of a command, as GNU's getopt_long takes it: "--from=X", "--from X", "-f X", "-fX",
// and flags bundled after one dash ("-lF").
struct CliOption
{
    QString longName;  // without the dashes: "from"
    QChar shortName;  // null when there is none
    bool takesValue = false;
};

// What a command line holds: options by their long names (each value given, in order; a flag
// has an empty value per time it was given) and the other arguments in order. Options may come
// anywhere among the arguments; after "--" everything is an argument, and "-" alone is one.
struct ParsedCliArguments
{
    QHash<QString, QStringList> options;
    QStringList arguments;
    QString error;  // why the line can't be taken, as a user text; empty when it can

    bool isSet(const QString &longName) const { return options.contains(longName); }
    // The last value given: a later option overrides an earlier one, as in most GNU tools.
    QString value(const QString &longName) const;
};

ParsedCliArguments parseCliArguments(const QStringList &arguments, const QVector<CliOption> &options);
