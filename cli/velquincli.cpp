#include "cli/velquincli.h"

#include "cli/cliio.h"
#include "cli/cliparser.h"
#include "cli/clitexts.h"
#include "cli/filterrecode.h"
#include "text/charsetdetector.h"
#include "text/charsetnames.h"
#include "text/conversion.h"
#include "text/mojibake.h"
#include "text/readablenames.h"
#include "velquin_version.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>

namespace {

const QString kAuto = QStringLiteral("auto");
const QString kUtf8 = QStringLiteral("utf-8");
const QByteArray kUtf8Mark("\xEF\xBB\xBF", 3);

const CliOption kHelp{QStringLiteral("help"), QLatin1Char('h'), false};
const CliOption kVersion{QStringLiteral("version"), QLatin1Char('V'), false};

int badUsage(const QString &why)
{
    printError(why);
    printErrorLine(cliText("Подробнее: velquin-cli --help"));
    return CliBadUsage;
}

int printHelp()
{
    printText(cliHelpText());
    return CliSuccess;
}

int printVersion()
{
    printText(QStringLiteral("velquin-cli " VELQUIN_VERSION "\n"));
    return CliSuccess;
}

// Help and version win over everything else on the line, as in GNU tools.
bool handledHelpOrVersion(const ParsedCliArguments &parsed, int *status)
{
    if (parsed.isSet(kHelp.longName)) {
        *status = printHelp();
        return true;
    }
    if (parsed.isSet(kVersion.longName)) {
        *status = printVersion();
        return true;
    }
    return false;
}

// The catalogue name for a charset given on the command line, or a usage error.
QString resolveCharset(const QString &spelling, QString *error)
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

// --- detect ---

QString detectionLine(const QString &shownName, const CharsetDetection &detection)
{
    QString charset;
    if (detection.isBinary)
        charset = cliText("двоичные данные");
    else if (detection.isAscii)
        charset = QStringLiteral("ASCII");
    else if (detection.isMixed)
        charset = cliText("смесь кодировок %1").arg(detection.mixedCharsets.join(QLatin1String(" + ")));
    else
        charset = detection.charset;

    QString line = shownName + QLatin1String(": ") + charset + QLatin1String(" (") +
        (detection.confident ? cliText("уверенно") : cliText("не уверенно")) + QLatin1String(", ") +
        cliText("уверенность %1").arg(QString::number(detection.confidence, 'f', 2));
    if (!detection.candidates.isEmpty()) {
        QStringList names;
        for (const CharsetCandidate &candidate : detection.candidates)
            names.append(candidate.charset);
        line += QLatin1String("; ") + cliText("кандидаты: %1").arg(names.join(QLatin1String(", ")));
    }
    line += QLatin1Char(')');
    if (!detection.confident)
        line += QLatin1String(": ") + detectionDoubt(detection);
    return line + QLatin1Char('\n');
}

QString detectionJson(const QString &file, const CharsetDetection &detection)
{
    QJsonArray candidates;
    for (const CharsetCandidate &candidate : detection.candidates)
        candidates.append(
            QJsonObject{{QStringLiteral("charset"), candidate.charset}, {QStringLiteral("score"), candidate.score}});
    const QJsonObject object{
        {QStringLiteral("file"), file},
        {QStringLiteral("charset"), detection.charset},
        {QStringLiteral("ascii"), detection.isAscii},
        {QStringLiteral("binary"), detection.isBinary},
        {QStringLiteral("confident"), detection.confident},
        {QStringLiteral("confidence"), detection.confidence},
        {QStringLiteral("candidates"), candidates},
        {QStringLiteral("mixed"), detection.isMixed},
        {QStringLiteral("mixedCharsets"), QJsonArray::fromStringList(detection.mixedCharsets)},
        {QStringLiteral("foreignCharset"), detection.foreignCharset},
        {QStringLiteral("reason"), detectionDoubt(detection)},
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

int runDetect(const QStringList &arguments)
{
    const CliOption json{QStringLiteral("json"), QLatin1Char('j'), false};
    const ParsedCliArguments parsed = parseCliArguments(arguments, {json, kHelp, kVersion});
    int status = CliSuccess;
    if (handledHelpOrVersion(parsed, &status))
        return status;
    if (!parsed.error.isEmpty())
        return badUsage(parsed.error);

    QStringList files = parsed.arguments;
    if (files.isEmpty())
        files.append(QStringLiteral("-"));
    for (const QString &file : files) {
        CharsetDetection detection;
        QString shownName = file;
        if (file == QLatin1String("-")) {
            // A stream can't be read again, so it is judged whole, as the batch judges a file.
            QByteArray content;
            QString error;
            if (!readStandardInput(&content, &error)) {
                printError(error);
                status = CliRefused;
                continue;
            }
            detection = detectCharset(content);
            shownName = cliText("(стандартный ввод)");
        } else {
            const FileCharsetDetection read = detectFileCharset(file);
            if (!read.ok) {
                printError(file + QLatin1String(": ") + cliText("не удалось прочитать: %1").arg(read.errorString));
                status = CliRefused;
                continue;
            }
            detection = read.detection;
        }
        errno = 0;
        // JSON must be valid UTF-8, so a name with bytes that aren't goes in its readable form.
        if (!printText(parsed.isSet(json.longName) ? detectionJson(readableFileNames(file), detection)
                                                   : detectionLine(shownName, detection))) {
            printError(cliText("не удалось записать %1: %2")
                           .arg(cliText("стандартный вывод"), QString::fromLocal8Bit(std::strerror(errno))));
            return CliRefused;
        }
    }
    return status;
}

// --- recode ---

int runRecode(const QStringList &arguments)
{
    const CliOption from{QStringLiteral("from"), QLatin1Char('f'), true};
    const CliOption to{QStringLiteral("to"), QLatin1Char('t'), true};
    const CliOption lookAlikes{QStringLiteral("look-alikes"), QLatin1Char('l'), false};
    const CliOption forceSource{QStringLiteral("force-source"), QLatin1Char('F'), false};
    const CliOption output{QStringLiteral("output"), QLatin1Char('o'), true};
    const ParsedCliArguments parsed =
        parseCliArguments(arguments, {from, to, lookAlikes, forceSource, output, kHelp, kVersion});
    int status = CliSuccess;
    if (handledHelpOrVersion(parsed, &status))
        return status;
    if (!parsed.error.isEmpty())
        return badUsage(parsed.error);
    for (const QString &argument : parsed.arguments) {
        if (argument != QLatin1String("-"))
            return badUsage(cliText("в этой версии recode не принимает путей: он читает стандартный ввод (без "
                                    "аргументов или -) и пишет в стандартный вывод или в файл -o; лишний аргумент: %1")
                                .arg(argument));
    }

    FilterRecodeRequest request;
    QString error;
    const QString fromSpelling = parsed.isSet(from.longName) ? parsed.value(from.longName) : kAuto;
    if (fromSpelling.compare(kAuto, Qt::CaseInsensitive) != 0) {
        request.fromCharset = resolveCharset(fromSpelling, &error);
        if (!error.isEmpty())
            return badUsage(error);
        if (isOutputOnlyCharset(request.fromCharset))
            return badUsage(cliText("%1 бывает только кодировкой результата; читайте такой текст как utf-8")
                                .arg(request.fromCharset));
    }
    if (!parsed.isSet(to.longName))
        return badUsage(cliText("не указана кодировка результата: --to КОДИРОВКА"));
    if (parsed.value(to.longName).compare(kAuto, Qt::CaseInsensitive) == 0)
        return badUsage(cliText("--to не может быть auto: определяется только исходная кодировка"));
    request.toCharset = resolveCharset(parsed.value(to.longName), &error);
    if (!error.isEmpty())
        return badUsage(error);
    request.useLookAlikes = parsed.isSet(lookAlikes.longName);
    request.forceSource = parsed.isSet(forceSource.longName);
    // Forcing is for a user who knows the source; a detected source that is in doubt is never acted on.
    if (request.forceSource && request.fromCharset.isEmpty())
        return badUsage(cliText("--force-source нужна исходная кодировка: --from КОДИРОВКА"));

    QByteArray content;
    if (!readStandardInput(&content, &error)) {
        printError(error);
        return CliRefused;
    }
    const FilterRecodeResult recoded = recodeFilterInput(content, request);
    content.clear();
    if (!recoded.ok) {
        printError(cliText("отказ, ничего не записано: %1").arg(recoded.refusal));
        return CliRefused;
    }
    if (!writeResult(recoded.bytes, parsed.value(output.longName), &error)) {
        printError(error);
        return CliRefused;
    }
    for (const QString &note : recoded.notes)
        printError(note);
    return CliSuccess;
}

// --- repair ---

QString repairReport(const MojibakeRepair &repair)
{
    const CharsetRecode &first = repair.recodes.first();
    if (!repair.view.isEmpty())
        return cliText("Исправлено: текст в %1 был прочитан как %2").arg(first.from, repair.view);
    if (repair.recodes.size() == 2) {
        const CharsetRecode &second = repair.recodes.at(1);
        return cliText("Исправлено: текст был перекодирован неверно дважды; он исправлен перекодировкой из %1 в %2, "
                       "затем из %3 в %4")
            .arg(first.from, first.to, second.from, second.to);
    }
    // Seen through windows-1251, a text that was in one charset and read as another (one of the
    // two being windows-1251) comes back by the recode from the first to the second.
    const QString windows1251 = QStringLiteral("windows-1251");
    if (first.from == windows1251 || first.to == windows1251)
        return cliText("Исправлено: текст в %1 был прочитан как %2").arg(first.from, first.to);
    return cliText("Исправлено: текст становится читаемым после перекодировки из %1 в %2").arg(first.from, first.to);
}

int runRepair(const QStringList &arguments)
{
    const CliOption output{QStringLiteral("output"), QLatin1Char('o'), true};
    const ParsedCliArguments parsed = parseCliArguments(arguments, {output, kHelp, kVersion});
    int status = CliSuccess;
    if (handledHelpOrVersion(parsed, &status))
        return status;
    if (!parsed.error.isEmpty())
        return badUsage(parsed.error);
    for (const QString &argument : parsed.arguments) {
        if (argument != QLatin1String("-"))
            return badUsage(cliText("лишний аргумент: %1").arg(argument));
    }

    QByteArray content;
    QString error;
    if (!readStandardInput(&content, &error)) {
        printError(error);
        return CliRefused;
    }
    QString refusal = binaryContentReason(content);
    const DecodedText decoded = decodeBytes(content, kUtf8);
    if (refusal.isEmpty() && !decoded.invalid.isExact())
        refusal = cliText("вход не в кодировке UTF-8: %1").arg(describeInvalidBytes(decoded.invalid, kUtf8));
    if (!refusal.isEmpty()) {
        printError(cliText("отказ, ничего не записано: %1").arg(refusal));
        return CliRefused;
    }

    const MojibakeRepair repair = findMojibakeRepair(decoded.text);
    if (!repair.found || repair.recodes.isEmpty()) {
        if (!writeResult(content, parsed.value(output.longName), &error)) {
            printError(error);
            return CliRefused;
        }
        printError(cliText("Нечего исправлять: ни одна перекодировка не делает текст читаемее; он выведен без "
                           "изменений"));
        return CliSuccess;
    }
    // A mark the input had stays at the start of the output.
    const EncodedText repaired =
        encodeText(repair.text, content.startsWith(kUtf8Mark) ? QStringLiteral("utf-8 (BOM)") : kUtf8);
    if (!repaired.ok || !repaired.unmappable.isExact()) {
        printError(cliText("отказ, ничего не записано: %1").arg(describeUnmappable(repaired.unmappable, kUtf8)));
        return CliRefused;
    }
    if (!writeResult(repaired.bytes, parsed.value(output.longName), &error)) {
        printError(error);
        return CliRefused;
    }
    printError(repairReport(repair));
    return CliSuccess;
}

}  // namespace

int runVelquinCli(const QStringList &arguments)
{
    const QStringList rest = arguments.mid(1);
    if (rest.isEmpty())
        return badUsage(cliText("не указана команда"));
    const QString command = rest.first();
    const QStringList commandArguments = rest.mid(1);
    if (command == QLatin1String("detect"))
        return runDetect(commandArguments);
    if (command == QLatin1String("recode"))
        return runRecode(commandArguments);
    if (command == QLatin1String("repair"))
        return runRepair(commandArguments);
    if (command.startsWith(QLatin1Char('-'))) {
        // Only help and version come before a command.
        const ParsedCliArguments parsed = parseCliArguments(rest, {kHelp, kVersion});
        int status = CliSuccess;
        if (handledHelpOrVersion(parsed, &status))
            return status;
        if (!parsed.error.isEmpty())
            return badUsage(parsed.error);
        return badUsage(cliText("не указана команда"));
    }
    return badUsage(cliText("неизвестная команда: %1").arg(command));
}
