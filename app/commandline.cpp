#include "app/commandline.h"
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
                                    "\"Перекодировать файлы\"."),
        QCoreApplication::translate("CommandLine", "[путь]"));

    CommandLineRequest request;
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
        request.output = QStringLiteral("velquin " VELQUIN_VERSION "\n");
        return request;
    }
    const QDir base(workingFolder);
    for (const QString &argument : parser.positionalArguments()) {
        // "file://" comes from desktops that hand over URLs; the rest are paths.
        const QString path = argument.startsWith(QLatin1String("file://"))
            ? QUrl(argument).toLocalFile()
            : QDir::cleanPath(base.absoluteFilePath(argument));
        if (request.path.isEmpty())
            request.path = path;
        else
            request.ignoredPaths.append(path);
    }
    return request;
}
