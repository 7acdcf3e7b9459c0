/*
 * Sets up each command's line in one place. parseCommandLine adds --help and --version to the
 * command's own options, parses the line, and ends it early for help, version or a parser error,
 * so a command goes on with its own work only while `finished` is false. badUsage and
 * charsetFromArgument give the usage error and the charset lookup that the commands share.
 */
#include "cli/clicommand.h"

#include "cli/cliio.h"
#include "cli/clitexts.h"
#include "cli/velquincli.h"
#include "text/charsetnames.h"
#include "velquin_version.h"

namespace {

const CliOption kHelp{QStringLiteral("help"), QLatin1Char('h'), false};
const CliOption kVersion{QStringLiteral("version"), QLatin1Char('V'), false};

}  // namespace

int badUsage(const QString &why)
{
    printError(why);
    printErrorLine(cliText("Подробнее: velquin-cli --help"));
    return CliBadUsage;
}

CommandLine parseCommandLine(const QStringList &arguments, const QVector<CliOption> &options)
{
    CommandLine line;
    // These two are appended after the command's own options, so if a command option uses the same
    // short letter, the parser finds the command's option first.
    line.parsed = parseCliArguments(arguments, QVector<CliOption>(options) << kHelp << kVersion);
    if (line.parsed.isSet(kHelp.longName)) {
        line.finished = true;
        line.status = printText(cliHelpText()) ? CliSuccess : CliRefused;
    } else if (line.parsed.isSet(kVersion.longName)) {
        line.finished = true;
        line.status = printText(QStringLiteral("velquin-cli " VELQUIN_VERSION "\n")) ? CliSuccess : CliRefused;
    } else if (!line.parsed.error.isEmpty()) {
        line.finished = true;
        line.status = badUsage(line.parsed.error);
    }
    return line;
}

QString charsetFromArgument(const QString &spelling, QString *error)
{
    const QString name = charsetForName(spelling);
    if (name.isEmpty()) {
        QStringList known;
        for (const CharsetSpellings &charset : charsetSpellings())
            known.append(charset.name);
        *error = cliText("неизвестная кодировка: %1 (известны: %2)").arg(spelling, known.join(QLatin1String(", ")));
    }
    return name;
}
