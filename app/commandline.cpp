/*
 * Turns the program's arguments into a request. The parser settles errors, help and version first;
 * otherwise each positional argument becomes an absolute local path. A separate pass drops the
 * toolkit's own window-system options, so that main can check the line before the application
 * object exists. main then parses the line again once that object has removed those options
 * itself.
 */
#include "app/commandline.h"
#include "text/localurl.h"
#include "velquin_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QUrl>

CommandLineRequest parseCommandLine(const QStringList &arguments, const QString &workingFolder)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine",
        "Velquin перекодирует кириллические тексты и файлы между windows-1251, koi8-r, cp866, "
        "ISO 8859-5 и utf-8 и убирает из файлов метку UTF-8 BOM."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(
        QCoreApplication::translate("CommandLine", "путь"),
        QCoreApplication::translate("CommandLine",
                                    "Файл, который открыть на вкладке \"Перекодировать текст\" (в кодировке "
                                    "windows-1251), или папка, в которой искать файлы на вкладке "
                                    "\"Перекодировать файлы\". Если путей несколько, все они попадают в "
                                    "список вкладки \"Перекодировать файлы\" (папки просматриваются по её "
                                    "маске), а первый из файлов открывается на вкладке \"Перекодировать "
                                    "текст\"."),
        QCoreApplication::translate("CommandLine", "[путь …]"));

    CommandLineRequest request;
    // The order decides the outcome: an unknown option refuses the whole line even next to --help,
    // and help wins over version when both are given.
    if (!parser.parse(arguments)) {
        request.action = CommandLineRequest::Refuse;
        request.output = parser.errorText();
        return request;
    }
    if (parser.isSet(helpOption)) {
        request.action = CommandLineRequest::PrintHelp;
        request.output = parser.helpText();
        return request;
    }
    if (parser.isSet(versionOption)) {
        request.action = CommandLineRequest::PrintVersion;
        // The text is built here rather than by the parser's showVersion, which would print and
        // end the process itself; this way main chooses the stream and the exit status.
        request.output = QStringLiteral("velquin " VELQUIN_VERSION "\n");
        return request;
    }
    // Relative paths resolve against the given folder, not the process's current one. cleanPath
    // folds "." and ".." segments, so "../a" from "/home/u/x" gives "/home/u/a".
    const QDir base(workingFolder);
    for (const QString &argument : parser.positionalArguments()) {
        // "file://" comes from desktops that hand over URLs; the rest are paths. A URL's name
        // bytes that are not UTF-8 are read as the folder walk reads them.
        const QString path = argument.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)
            ? localPathOfUrl(QUrl(argument))
            : QDir::cleanPath(base.absoluteFilePath(argument));
        // An empty result is left out of the list instead of refusing the line.
        if (!path.isEmpty())
            request.paths.append(path);
    }
    return request;
}

// Works on the raw list before any parsing, so it goes by each argument's spelling alone.
QStringList withoutToolkitOptions(const QStringList &arguments)
{
    // The options of QGuiApplication, QApplication and the X11 platform that take a value, and
    // those that don't. Qt takes each with one dash or two; "-style=NAME" is one argument.
    static const QStringList withValue = {QStringLiteral("platform"),
                                          QStringLiteral("platformpluginpath"),
                                          QStringLiteral("platformtheme"),
                                          QStringLiteral("plugin"),
                                          QStringLiteral("qwindowgeometry"),
                                          QStringLiteral("geometry"),
                                          QStringLiteral("qwindowtitle"),
                                          QStringLiteral("title"),
                                          QStringLiteral("qwindowicon"),
                                          QStringLiteral("icon"),
                                          QStringLiteral("display"),
                                          QStringLiteral("session"),
                                          QStringLiteral("style"),
                                          QStringLiteral("stylesheet"),
                                          QStringLiteral("name"),
                                          QStringLiteral("visual")};
    static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("sync")};
    QStringList kept;
    bool pathsOnly = false;  // after "--" everything is a path
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // The program's name, anything after "--", any argument without a leading dash and a lone
        // "-" are all kept unchanged.
        if (i == 0 || pathsOnly || !argument.startsWith(QLatin1Char('-')) || argument.size() < 2) {
            kept.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            pathsOnly = true;
            kept.append(argument);
            continue;
        }
        // One or two leading dashes are stripped alike, so "--style" and "-style" both give
        // "style".
        const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        // Flags and the joined NAME=VALUE forms are dropped on their own, without taking the next
        // argument.
        if (flags.contains(name) || name.startsWith(QLatin1String("qmljsdebugger=")) ||
            name.startsWith(QLatin1String("style=")) || name.startsWith(QLatin1String("stylesheet=")))
            continue;
        if (withValue.contains(name)) {
            // When such an option is the last argument, the increment simply ends the loop.
            ++i;  // its value goes with it
            continue;
        }
        // Options the toolkit doesn't know stay in the list, so the parser can refuse them.
        kept.append(argument);
    }
    return kept;
}
