/*
 * Parses a command's arguments in one pass from left to right. Options are matched by long name
 * after two dashes or by letter after one dash, their values are collected per long name in the
 * order given, and everything else is kept as an argument. The first problem stops the pass and
 * sets `error`, and whatever was read before it stays in the result.
 */
#include "cli/cliparser.h"

#include "cli/clitexts.h"

QString ParsedCliArguments::value(const QString &longName) const
{
    const auto found = options.constFind(longName);
    // A missing option and an empty list both give a null string. A flag's entries are empty
    // strings, so isSet() is the test for flags.
    return found == options.constEnd() || found->isEmpty() ? QString() : found->last();
}

ParsedCliArguments parseCliArguments(const QStringList &arguments, const QVector<CliOption> &options)
{
    ParsedCliArguments parsed;
    auto byLongName = [&](const QString &name) -> const CliOption * {
        for (const CliOption &option : options) {
            if (option.longName == name)
                return &option;
        }
        return nullptr;
    };
    // An option without a letter holds a null QChar and is skipped, so no character of an argument
    // can match it.
    auto byShortName = [&](QChar name) -> const CliOption * {
        for (const CliOption &option : options) {
            if (!option.shortName.isNull() && option.shortName == name)
                return &option;
        }
        return nullptr;
    };

    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--")) {
            parsed.arguments += arguments.mid(i + 1);
            break;
        }
        if (argument.startsWith(QLatin1String("--"))) {
            const int equals = argument.indexOf(QLatin1Char('='));
            // For "--from=koi8-r", equals is 6, so the name is mid(2, 4) = "from" and the value
            // below is mid(7) = "koi8-r". Without '=', the whole rest is the name.
            const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
            const CliOption *option = byLongName(name);
            if (!option) {
                parsed.error = cliText("неизвестный параметр: %1").arg(QLatin1String("--") + name);
                return parsed;
            }
            if (!option->takesValue) {
                if (equals >= 0) {
                    parsed.error = cliText("параметр %1 не принимает значения").arg(QLatin1String("--") + name);
                    return parsed;
                }
                parsed.options[name].append(QString());
                continue;
            }
            if (equals >= 0) {
                parsed.options[name].append(argument.mid(equals + 1));
                continue;
            }
            if (i + 1 >= arguments.size()) {
                parsed.error = cliText("параметру %1 нужно значение").arg(argument);
                return parsed;
            }
            // The next argument is taken as the value even when it starts with a dash, so "--from
            // -x" gives the value "-x".
            parsed.options[name].append(arguments.at(++i));
            continue;
        }
        if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            // One or more short options; one that takes a value takes the rest of the argument,
            // or the next argument when nothing is left.
            for (int at = 1; at < argument.size(); ++at) {
                const CliOption *option = byShortName(argument.at(at));
                if (!option) {
                    parsed.error = cliText("неизвестный параметр: %1").arg(QLatin1Char('-') + argument.at(at));
                    return parsed;
                }
                if (!option->takesValue) {
                    parsed.options[option->longName].append(QString());
                    continue;
                }
                // For "-fkoi8-r" the value is "koi8-r"; for "-lfX" the flag l is set, then f takes
                // "X". The break below ends this argument, because its rest was either the value
                // or empty.
                if (at + 1 < argument.size()) {
                    parsed.options[option->longName].append(argument.mid(at + 1));
                } else if (i + 1 < arguments.size()) {
                    parsed.options[option->longName].append(arguments.at(++i));
                } else {
                    parsed.error = cliText("параметру %1 нужно значение").arg(QLatin1Char('-') + argument.at(at));
                    return parsed;
                }
                break;
            }
            continue;
        }
        // A lone "-" reaches this line too, because its size is 1.
        parsed.arguments.append(argument);
    }
    return parsed;
}
