/*
 * Runs one of five commands named after the program's name: detect, recode, strip-bom, undo and
 * repair. Each command parses its own options with parseCommandLine and returns at once when that
 * parse has already settled the exit status. It then checks how the options combine, reporting a
 * bad combination through badUsage, and either works on standard input itself or hands the paths
 * to the batch functions. The recode filter and repair read all of standard input before anything
 * is written, so when they refuse, no output is written. Messages go to standard error; results go
 * to standard output or the -o file.
 */
#include "cli/velquincli.h"

#include "cli/batchcommands.h"
#include "cli/clicommand.h"
#include "cli/cliio.h"
#include "cli/clitexts.h"
#include "cli/filterrecode.h"
#include "text/charsetdetector.h"
#include "text/charsetnames.h"
#include "text/conversion.h"
#include "text/mojibake.h"
#include "text/readablenames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>

namespace {

// The --from spelling that asks for detection. It is compared case-insensitively, so AUTO works
// too, and --to refuses it.
const QString kAuto = QStringLiteral("auto");
const QString kUtf8 = QStringLiteral("utf-8");
// The UTF-8 byte order mark. Repair checks for it so that an input that starts with it gets it
// back in the output.
const QByteArray kUtf8Mark("\xEF\xBB\xBF", 3);

// --- detect ---

QString detectionLine(const QString &shownName, const CharsetDetection &detection)
{
    // Binary beats ASCII, ASCII beats mixed, and only a plain detection shows the charset's name.
    // A mixed result with charsets A and B shows them as "A + B".
    QString charset;
    if (detection.isBinary)
        charset = cliText("двоичные данные");
    else if (detection.isAscii)
        charset = QStringLiteral("ASCII");
    else if (detection.isMixed)
        charset = cliText("смесь кодировок %1").arg(detection.mixedCharsets.join(QLatin1String(" + ")));
    else
        charset = detection.charset;

    // The line reads "name: CHARSET (confidence word, 0.87; candidates: X, Y)". QString::number
    // with 'f', 2 turns 0.873 into 0.87. The candidates part appears only when there are
    // candidates, and the doubt follows the closing parenthesis only when the detection isn't
    // confident.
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

// Every field is written for every file, empty or false when it doesn't apply. A reader can then
// expect the same keys on every line.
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
    // Compact output keeps each object on one line, so a run over several files prints one JSON
    // object per line.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

// With no paths, standard input is judged. A file that can't be read makes the exit status
// "refused" but the loop goes on with the next file. A failed write to standard output ends the
// run at once.
int runDetect(const QStringList &arguments)
{
    const CliOption json{QStringLiteral("json"), QLatin1Char('j'), false};
    const CommandLine line = parseCommandLine(arguments, {json});
    if (line.finished)
        return line.status;
    const ParsedCliArguments &parsed = line.parsed;

    // The status only ever moves from success to refused. With one unreadable file among ten, nine
    // lines are printed and the exit status is 1.
    int status = CliSuccess;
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
            // The shown name changes only for the text line; the JSON "file" field gets the
            // argument itself, so standard input appears there as "-".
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
        // Cleared so that the message below can't report an errno left over from an earlier call.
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

// --- recode and strip-bom ---

const CliOption kFrom{QStringLiteral("from"), QLatin1Char('f'), true};
const CliOption kTo{QStringLiteral("to"), QLatin1Char('t'), true};
const CliOption kLookAlikes{QStringLiteral("look-alikes"), QLatin1Char('l'), false};
const CliOption kForceSource{QStringLiteral("force-source"), QLatin1Char('F'), false};
const CliOption kOutput{QStringLiteral("output"), QLatin1Char('o'), true};
const CliOption kBackup{QStringLiteral("backup"), QLatin1Char('b'), true};
const CliOption kMask{QStringLiteral("mask"), QLatin1Char('m'), true};
const CliOption kHidden{QStringLiteral("hidden"), QLatin1Char('H'), false};
// This option has no short letter: QChar() stands for none.
const CliOption kFixDeclaration{QStringLiteral("fix-declaration"), QChar(), false};
const CliOption kDryRun{QStringLiteral("dry-run"), QLatin1Char('n'), false};

// Gives the long form for messages, e.g. kBackup gives "--backup".
QString optionName(const CliOption &option)
{
    return QLatin1String("--") + option.longName;
}

// The files and folders of a batch command: its arguments, or why they are bad usage.
QString batchPathsError(const QStringList &paths)
{
    if (paths.isEmpty())
        return cliText("не указаны файлы или папки");
    // A "-" is refused even next to real paths, so "recode --to utf-8 a.txt -" is bad usage.
    // runRecode handles a lone "-" before it gets here.
    if (paths.contains(QStringLiteral("-")))
        return cliText("стандартный ввод (-) не перекодируется вместе с файлами: укажите либо -, либо пути");
    return QString();
}

// The file rules of the batch commands' options, or why they are bad usage.
BatchPathRules batchPathRules(const ParsedCliArguments &parsed, QString *error)
{
    // An error is set only when --mask is given an empty value; with no --mask the rules keep
    // their defaults. The caller must check the error before using the rules.
    BatchPathRules rules;
    rules.withHidden = parsed.isSet(kHidden.longName);
    if (parsed.isSet(kMask.longName)) {
        rules.mask = parsed.value(kMask.longName);
        if (rules.mask.isEmpty())
            *error = cliText("параметру %1 нужно значение").arg(optionName(kMask));
    }
    return rules;
}

// The recode filter: standard input to standard output or the -o file.
int runRecodeFilter(const ParsedCliArguments &parsed, const FilterRecodeRequest &request)
{
    QByteArray content;
    QString error;
    if (!readStandardInput(&content, &error)) {
        printError(error);
        return CliRefused;
    }
    // The whole input is recoded in memory before any byte is written, so a refusal leaves the
    // output untouched.
    const FilterRecodeResult recoded = recodeFilterInput(content, request);
    // The input copy is freed before the result is written, so the two aren't held together longer
    // than needed.
    content.clear();
    if (!recoded.ok) {
        printError(cliText("отказ, ничего не записано: %1").arg(recoded.refusal));
        return CliRefused;
    }
    if (!writeResult(recoded.bytes, parsed.value(kOutput.longName), &error)) {
        printError(error);
        return CliRefused;
    }
    // Notes are printed only after a successful write, on standard error, so they never mix with
    // recoded output on standard output.
    for (const QString &note : recoded.notes)
        printError(note);
    return CliSuccess;
}

// All bad-usage checks (--from, --to, --force-source, then the options of the chosen mode) run
// before any input is read or any file is touched.
int runRecode(const QStringList &arguments)
{
    const CommandLine line = parseCommandLine(
        arguments, {kFrom, kTo, kLookAlikes, kForceSource, kOutput, kBackup, kMask, kHidden, kFixDeclaration, kDryRun});
    if (line.finished)
        return line.status;
    const ParsedCliArguments &parsed = line.parsed;

    QString error;
    QString fromCharset;
    // A missing --from means auto. For auto, fromCharset stays empty, and that emptiness is what
    // stands for detection later: the filter gets it empty and the batch gets the catalogue's auto
    // key.
    const QString fromSpelling = parsed.isSet(kFrom.longName) ? parsed.value(kFrom.longName) : kAuto;
    if (fromSpelling.compare(kAuto, Qt::CaseInsensitive) != 0) {
        fromCharset = charsetFromArgument(fromSpelling, &error);
        if (!error.isEmpty())
            return badUsage(error);
        if (isOutputOnlyCharset(fromCharset))
            return badUsage(
                cliText("%1 бывает только кодировкой результата; читайте такой текст как utf-8").arg(fromCharset));
    }
    if (!parsed.isSet(kTo.longName))
        return badUsage(cliText("не указана кодировка результата: --to КОДИРОВКА"));
    // Checked on the raw spelling, so "auto" in any case is refused before the charset lookup sees
    // it.
    if (parsed.value(kTo.longName).compare(kAuto, Qt::CaseInsensitive) == 0)
        return badUsage(cliText("--to не может быть auto: определяется только исходная кодировка"));
    const QString toCharset = charsetFromArgument(parsed.value(kTo.longName), &error);
    if (!error.isEmpty())
        return badUsage(error);
    const bool forceSource = parsed.isSet(kForceSource.longName);
    // Forcing is for a user who knows the source; a detected source that is in doubt is never acted on.
    if (forceSource && fromCharset.isEmpty())
        return badUsage(cliText("--force-source нужна исходная кодировка: --from КОДИРОВКА"));

    const QStringList &paths = parsed.arguments;
    // Filter mode applies with no paths or with exactly "-". A "-" among other paths falls through
    // to batchPathsError.
    if (paths.isEmpty() || paths == QStringList{QStringLiteral("-")}) {
        // The file-only options are checked in this order, and the first one set is the one named
        // in the message.
        for (const CliOption &option : {kBackup, kMask, kHidden, kDryRun}) {
            if (parsed.isSet(option.longName))
                return badUsage(
                    cliText("%1 — для файлов и папок: укажите пути, а не стандартный ввод").arg(optionName(option)));
        }
        FilterRecodeRequest request;
        request.fromCharset = fromCharset;
        request.toCharset = toCharset;
        request.useLookAlikes = parsed.isSet(kLookAlikes.longName);
        request.forceSource = forceSource;
        request.fixDeclaration = parsed.isSet(kFixDeclaration.longName);
        return runRecodeFilter(parsed, request);
    }

    error = batchPathsError(paths);
    if (!error.isEmpty())
        return badUsage(error);
    // The reverse rule: -o has no meaning when files are rewritten in place.
    if (parsed.isSet(kOutput.longName))
        return badUsage(
            cliText("%1 — только для стандартного ввода: файлы перекодируются на месте").arg(optionName(kOutput)));
    const BatchPathRules rules = batchPathRules(parsed, &error);
    if (!error.isEmpty())
        return badUsage(error);
    RecodeOptions options;
    // The batch needs an explicit key for detection, so the empty auto source becomes the
    // catalogue's auto key here.
    options.fromCharset = fromCharset.isEmpty() ? CharsetCatalogue::autoKey() : fromCharset;
    options.toCharset = toCharset;
    if (parsed.isSet(kBackup.longName)) {
        options.withBackup = true;
        options.backupExtension = parsed.value(kBackup.longName);
        // An empty extension would name the backup as the file itself; a slash would put it
        // somewhere else than beside the file (a shell turns a bare ~ into the home folder).
        if (options.backupExtension.isEmpty())
            return badUsage(cliText("параметру %1 нужно значение").arg(optionName(kBackup)));
        if (options.backupExtension.contains(QLatin1Char('/')))
            return badUsage(cliText("расширение резервной копии не может содержать «/»: %1 (из ~ оболочка делает "
                                    "домашнюю папку; пишите --backup='~')")
                                .arg(options.backupExtension));
    }
    options.useLookAlikes = parsed.isSet(kLookAlikes.longName);
    options.forceSource = forceSource;
    options.fixDeclaration = parsed.isSet(kFixDeclaration.longName);
    // rules is const, so a copy carries the backup extension into the path rules handed to the
    // batch.
    BatchPathRules withBackups = rules;
    withBackups.backupExtension = options.backupExtension;
    return runRecodeBatch(options, paths, withBackups, parsed.isSet(kDryRun.longName));
}

// strip-bom has no filter mode: with no paths, or with "-", batchPathsError makes it bad usage.
int runStripBom(const QStringList &arguments)
{
    const CommandLine line = parseCommandLine(arguments, {kMask, kHidden, kDryRun});
    if (line.finished)
        return line.status;
    const ParsedCliArguments &parsed = line.parsed;
    QString error = batchPathsError(parsed.arguments);
    if (!error.isEmpty())
        return badUsage(error);
    const BatchPathRules rules = batchPathRules(parsed, &error);
    if (!error.isEmpty())
        return badUsage(error);
    return runStripBomBatch(parsed.arguments, rules, parsed.isSet(kDryRun.longName));
}

int runUndo(const QStringList &arguments)
{
    const CommandLine line = parseCommandLine(arguments, {});
    if (line.finished)
        return line.status;
    // undo takes no arguments; the first leftover one is named.
    if (!line.parsed.arguments.isEmpty())
        return badUsage(cliText("лишний аргумент: %1").arg(line.parsed.arguments.first()));
    return runUndoBatch();
}

// --- repair ---

QString repairReport(const MojibakeRepair &repair)
{
    // first() needs at least one recode; runRepair only calls this after checking that recodes
    // isn't empty. The report takes one of three shapes: a view, two recodes, or a single recode.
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
    // Only the output option is accepted; a path other than "-" is bad usage, because repair reads
    // standard input alone.
    const CliOption output{QStringLiteral("output"), QLatin1Char('o'), true};
    const CommandLine line = parseCommandLine(arguments, {output});
    if (line.finished)
        return line.status;
    const ParsedCliArguments &parsed = line.parsed;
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
    // The binary reason is tried first; the UTF-8 message is used only when it is empty. Binary
    // input is therefore reported as binary, not as bad UTF-8.
    QString refusal = binaryContentReason(content);
    const DecodedText decoded = decodeBytes(content, kUtf8);
    if (refusal.isEmpty() && !decoded.invalid.isExact())
        refusal = cliText("вход не в кодировке UTF-8: %1").arg(describeInvalidBytes(decoded.invalid, kUtf8));
    if (!refusal.isEmpty()) {
        printError(cliText("отказ, ничего не записано: %1").arg(refusal));
        return CliRefused;
    }

    const MojibakeRepair repair = findMojibakeRepair(decoded.text);
    // When nothing helps, the original bytes are written unchanged, mark included, and the run
    // still succeeds.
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
    // A single character that UTF-8 can't hold refuses the whole output rather than writing
    // replacements.
    if (!repaired.ok || !repaired.unmappable.isExact()) {
        printError(cliText("отказ, ничего не записано: %1").arg(describeUnmappable(repaired.unmappable, kUtf8)));
        return CliRefused;
    }
    if (!writeResult(repaired.bytes, parsed.value(output.longName), &error)) {
        printError(error);
        return CliRefused;
    }
    // The report goes to standard error only after the repaired text is written.
    printError(repairReport(repair));
    return CliSuccess;
}

}  // namespace

int runVelquinCli(const QStringList &arguments)
{
    // The first argument is the program's name and is dropped. The next one is the command,
    // matched exactly and case-sensitively.
    const QStringList rest = arguments.mid(1);
    if (rest.isEmpty())
        return badUsage(cliText("не указана команда"));
    const QString command = rest.first();
    const QStringList commandArguments = rest.mid(1);
    if (command == QLatin1String("detect"))
        return runDetect(commandArguments);
    if (command == QLatin1String("recode"))
        return runRecode(commandArguments);
    if (command == QLatin1String("strip-bom"))
        return runStripBom(commandArguments);
    if (command == QLatin1String("undo"))
        return runUndo(commandArguments);
    if (command == QLatin1String("repair"))
        return runRepair(commandArguments);
    // A leading "-" is parsed with no options. If that parse doesn't settle the run, the command
    // is still missing; otherwise its own status is returned.
    if (command.startsWith(QLatin1Char('-'))) {
        // Only help and version come before a command.
        const CommandLine line = parseCommandLine(rest, {});
        return line.finished ? line.status : badUsage(cliText("не указана команда"));
    }
    return badUsage(cliText("неизвестная команда: %1").arg(command));
}
