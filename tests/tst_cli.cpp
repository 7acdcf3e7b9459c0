// velquin-cli as a script sees it: the real program run with command lines and standard input,
// its output, exit status and the bytes left on disk; and the charset names it accepts.

#include "cli/clitexts.h"
#include "testsupport/faultsupport.h"
#include "testsupport/testsupport.h"
#include "text/batchlock.h"
#include "text/charsetnames.h"
#include "velquin_version.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <iconv.h>
#include <sys/types.h>

namespace {

// A copy of the program in a folder of its own (see initTestCase), so that its log, journal and
// lock lie there, as a portable copy's do, and not beside the build's program.
QString g_program = QStringLiteral(VELQUIN_CLI_PATH);
const QStringList kEnglish = {QStringLiteral("LANG=C.UTF-8")};
const QStringList kRussian = {QStringLiteral("LANG=ru_RU.UTF-8")};

// Every letter of the Russian alphabet, both cases, with digits and punctuation that all five
// charsets hold.
const QString kAlphabet =
    QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ абвгдеёжзийклмнопрстуфхцчшщъыьэюя 0123456789 "
                   ".,;:!?()-\"'\n");
// Sentences that hold every letter in both cases, as running text: a detector rightly finds a
// bare alphabet unlike any text.
const QString kPangrams = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
                                         "ШИРОКАЯ ЭЛЕКТРИФИКАЦИЯ ЮЖНЫХ ГУБЕРНИЙ ДАСТ МОЩНЫЙ ТОЛЧОК ПОДЪЁМУ "
                                         "СЕЛЬСКОГО ХОЗЯЙСТВА.\n"
                                         "В чащах юга жил бы цитрус? Да, но фальшивый экземпляр! 0123456789 "
                                         "(\"'-;:)\n");
const QString kPhrase = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\n");

struct CliRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs velquin-cli with the locale variables of `environment` alone (LC_ALL, LC_MESSAGES and LANG
// are cleared first) and `input` on its standard input. `wrapper` runs it through a shell command
// that gets the program and its arguments as "$0" "$@".
CliRun runCli(const QStringList &arguments, const QByteArray &input = QByteArray(),
              const QStringList &environment = kEnglish, const QString &wrapper = QString(),
              const QString &stdoutFile = QString())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    for (const QString &assignment : environment)
        env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    if (wrapper.isEmpty())
        process.start(g_program, arguments);
    else
        process.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), wrapper, g_program} + arguments);
    CliRun run;
    if (!process.waitForStarted(30000))
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The bytes glibc's iconv gives, independently of the program's own tables; `ok` is false when
// iconv doesn't know a name or can't convert every byte.
QByteArray iconvBytes(const QByteArray &bytes, const char *from, const char *to, bool *ok = nullptr)
{
    if (ok)
        *ok = false;
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return QByteArray();
    QByteArray in = bytes;
    QByteArray out(in.size() * 4 + 16, '\0');
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t converted = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (converted == size_t(-1) || inLeft != 0)
        return QByteArray();
    out.truncate(out.size() - int(outLeft));
    if (ok)
        *ok = true;
    return out;
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

QByteArray encoded(const QString &text, const char *charset)
{
    return iconvBytes(text.toUtf8(), "UTF-8", charset);
}

bool hasCyrillic(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).contains(QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]")));
}

const QByteArray kMark("\xEF\xBB\xBF", 3);

// The folder the batch tests work on: file names relative to it, with their bytes.
QMap<QString, QByteArray> batchFixture()
{
    const QString text = kPhrase + kPhrase;
    return {
        {"win.txt", encoded(text, "CP1251")},
        {"koi.txt", encoded(text, "KOI8-R")},
        {"utf.txt", utf8(text)},
        {"marked.txt", kMark + utf8(text)},
        {"ascii.txt", "Plain English.\n"},
        {"short.txt", "\xCF\xF0"},
        {"page.htm", encoded(text, "CP1251")},
        {".hidden.txt", encoded(text, "CP1251")},
        {".secret/inner.txt", encoded(text, "CP1251")},
        {"sub/deep.txt", encoded(text, "KOI8-R")},
        {".git/config.txt", encoded(text, "CP1251")},
    };
}

// Writes the fixture below `folder`, each file with a time in the past, so that a rewrite that
// forgot to give it back shows.
bool writeFixture(const QString &folder, const QMap<QString, QByteArray> &fixture)
{
    for (auto it = fixture.cbegin(); it != fixture.cend(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        if (!QDir().mkpath(QFileInfo(path).path()) || !testsupport::writeBytes(path, it.value()))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(QDateTime::currentDateTime().addDays(-3).addMSecs(123),
                              QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

// The files of a table row as "name=bytes" pairs, for a column that QTest can hold.
using FileBytes = QMap<QString, QByteArray>;

}  // namespace

Q_DECLARE_METATYPE(FileBytes)

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void charsetNames_data();
    void charsetNames();
    void aliasesAreIconvNamesOfTheSameTable();
    void language_data();
    void language();
    void commandLine_data();
    void commandLine();
    void helpAndVersion_data();
    void helpAndVersion();
    void englishMessagesHaveNoRussianLeft();
    void filterMatchesIconv_data();
    void filterMatchesIconv();
    void detectFiles();
    void detectJson();
    void detectKeepsNameBytes();
    void outputFile();
    void failedWritesWriteNothing();
    void batchOnFolder_data();
    void batchOnFolder();
    void progressOnlyOnTerminal();
    void interruptStopsAfterCurrentFile();
    void undoPutsTheLastBatchBack();
    void oneBatchAtATime();

private:
    QTemporaryDir m_programDir;
};

void TestCli::initTestCase()
{
    QVERIFY(m_programDir.isValid());
    const QString copy = m_programDir.filePath(QStringLiteral("velquin-cli"));
    QVERIFY(QFile::copy(QStringLiteral(VELQUIN_CLI_PATH), copy));
    QVERIFY(QFile::setPermissions(
        copy, QFile::permissions(copy) | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    g_program = copy;
}

void TestCli::charsetNames_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::addColumn<QString>("name");

    const QString cp1251 = QStringLiteral("windows-1251");
    const QString koi8r = QStringLiteral("koi8-r");
    const QString cp866 = QStringLiteral("cp866");
    const QString iso = QStringLiteral("ISO 8859-5");
    const QString utf8Name = QStringLiteral("utf-8");
    const QString bom = QStringLiteral("utf-8 (BOM)");
    const struct
    {
        const char *spelling;
        QString name;
    } cases[] = {
        {"windows-1251", cp1251},
        {"Windows-1251", cp1251},
        {"WINDOWS-1251", cp1251},
        {"cp1251", cp1251},
        {"CP1251", cp1251},
        {"ms-cyrl", cp1251},
        {"koi8-r", koi8r},
        {"KOI8-R", koi8r},
        {"koi8r", koi8r},
        {"cskoi8r", koi8r},
        {"cp866", cp866},
        {"CP866", cp866},
        {"IBM866", cp866},
        {"ibm866", cp866},
        {"866", cp866},
        {"ISO 8859-5", iso},
        {"iso 8859-5", iso},
        {"iso-8859-5", iso},
        {"ISO_8859-5", iso},
        {"ISO_8859-5:1988", iso},
        {"iso8859-5", iso},
        {"8859_5", iso},
        {"cyrillic", iso},
        {"utf-8", utf8Name},
        {"UTF-8", utf8Name},
        {"utf8", utf8Name},
        {"UTF8", utf8Name},
        {"utf-8 (BOM)", bom},
        {"UTF-8 (bom)", bom},
        {"utf-8-bom", bom},
        {"UTF-8-BOM", bom},
        {"utf8-bom", bom},
        {"utf-8-sig", bom},
        {" cp1251 ", cp1251},
        // Names that iconv gives to other tables, or to none, name nothing here.
        {"koi8", QString()},
        {"koi8-u", QString()},
        {"cp1252", QString()},
        {"windows-1250", QString()},
        {"maccyrillic", QString()},
        {"utf-16", QString()},
        {"utf", QString()},
        {"1251", QString()},
        {"iso-8859-1", QString()},
        {"auto", QString()},
        {"", QString()},
        {"utf-8 bom", QString()},
    };
    for (const auto &c : cases)
        QTest::newRow(c.spelling[0] ? c.spelling : "empty") << QString::fromUtf8(c.spelling) << c.name;
}

void TestCli::charsetNames()
{
    QFETCH(QString, spelling);
    QFETCH(QString, name);
    QCOMPARE(charsetForName(spelling), name);
    QCOMPARE(isOutputOnlyCharset(charsetForName(spelling)), name == QLatin1String("utf-8 (BOM)"));
}

void TestCli::aliasesAreIconvNamesOfTheSameTable()
{
    // An alias must be a name under which iconv converts the whole alphabet to the very bytes that
    // the catalogue name's own iconv name gives: a name of another table would differ somewhere.
    const QHash<QString, const char *> reference = {
        {QStringLiteral("windows-1251"), "CP1251"}, {QStringLiteral("koi8-r"), "KOI8-R"},
        {QStringLiteral("cp866"), "IBM866"},        {QStringLiteral("ISO 8859-5"), "ISO-8859-5"},
        {QStringLiteral("utf-8"), "UTF-8"},
    };
    int checked = 0;
    for (const CharsetSpellings &charset : charsetSpellings()) {
        if (charset.outputOnly)
            continue;
        QVERIFY2(reference.contains(charset.name), qPrintable(charset.name));
        const QByteArray expected = encoded(kAlphabet, reference.value(charset.name));
        QVERIFY(!expected.isEmpty());
        for (const QString &alias : charset.aliases) {
            bool ok = false;
            const QByteArray bytes = iconvBytes(kAlphabet.toUtf8(), "UTF-8", alias.toLatin1().constData(), &ok);
            QVERIFY2(ok, qPrintable(QStringLiteral("iconv doesn't know %1").arg(alias)));
            QVERIFY2(bytes == expected, qPrintable(alias));
            ++checked;
        }
    }
    QVERIFY(checked >= 15);
}

void TestCli::language_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<bool>("russian");

    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << false;
    QTest::newRow("LANG ru") << QByteArray() << QByteArray() << QByteArray("ru_RU.UTF-8") << true;
    QTest::newRow("LANG ru without a country") << QByteArray() << QByteArray() << QByteArray("ru") << true;
    QTest::newRow("LANG en") << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8") << false;
    QTest::newRow("LANG C") << QByteArray() << QByteArray() << QByteArray("C") << false;
    QTest::newRow("LC_MESSAGES over LANG")
        << QByteArray() << QByteArray("en_GB.UTF-8") << QByteArray("ru_RU.UTF-8") << false;
    QTest::newRow("LC_MESSAGES ru") << QByteArray() << QByteArray("ru_UA.KOI8-U") << QByteArray("C") << true;
    QTest::newRow("LC_ALL over both") << QByteArray("C.UTF-8") << QByteArray("ru_RU.UTF-8") << QByteArray("ru_RU.UTF-8")
                                      << false;
    QTest::newRow("LC_ALL ru") << QByteArray("ru_RU.CP1251") << QByteArray("C") << QByteArray("C") << true;
    QTest::newRow("a name holding ru later") << QByteArray() << QByteArray() << QByteArray("en_RU.UTF-8") << false;
}

void TestCli::language()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    QFETCH(bool, russian);
    QCOMPARE(cliLanguageFor(lcAll, lcMessages, lang) == CliLanguage::Russian, russian);
}

void TestCli::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("errHolds");  // empty: nothing on standard error

    const QStringList none;
    const QByteArray nothing;
    const QByteArray phrase1251 = encoded(kPhrase, "CP1251");
    const QByteArray phraseKoi8 = encoded(kPhrase, "KOI8-R");
    const QByteArray ascii("Plain English text, nothing to recode.\n");

    // Bad usage: exit 2, nothing on standard output.
    QTest::newRow("no command") << none << nothing << kEnglish << 2 << nothing << "no command given";
    QTest::newRow("an option instead of a command")
        << QStringList{"--json"} << nothing << kEnglish << 2 << nothing << "unknown option: --json";
    QTest::newRow("undo takes no paths") << QStringList{"undo", "@DIR"} << nothing << kEnglish << 2 << nothing
                                         << "unexpected argument: ";
    QTest::newRow("unknown long option") << QStringList{"recode", "-t", "utf-8", "--frobnicate"} << phrase1251
                                         << kEnglish << 2 << nothing << "unknown option: --frobnicate";
    QTest::newRow("unknown short option in a bundle") << QStringList{"recode", "-t", "utf-8", "-lz"} << phrase1251
                                                      << kEnglish << 2 << nothing << "unknown option: -z";
    QTest::newRow("value missing") << QStringList{"recode", "-t"} << phrase1251 << kEnglish << 2 << nothing
                                   << "option -t needs a value";
    QTest::newRow("long value missing") << QStringList{"recode", "--to"} << phrase1251 << kEnglish << 2 << nothing
                                        << "option --to needs a value";
    QTest::newRow("flag given a value") << QStringList{"detect", "--json=yes", "x"} << nothing << kEnglish << 2
                                        << nothing << "option --json takes no value";
    QTest::newRow("unknown charset") << QStringList{"recode", "-t", "cp1252"} << phrase1251 << kEnglish << 2 << nothing
                                     << "unknown charset: cp1252";
    QTest::newRow("koi8 is no alias") << QStringList{"recode", "-f", "koi8", "-t", "utf-8"} << phraseKoi8 << kEnglish
                                      << 2 << nothing << "unknown charset: koi8";
    QTest::newRow("mark as source") << QStringList{"recode", "-f", "utf-8-bom", "-t", "cp1251"} << utf8(kPhrase)
                                    << kEnglish << 2 << nothing << "can only be a target";
    QTest::newRow("auto as target") << QStringList{"recode", "-t", "auto"} << phrase1251 << kEnglish << 2 << nothing
                                    << "--to can't be auto";
    QTest::newRow("no target") << QStringList{"recode", "-f", "cp1251"} << phrase1251 << kEnglish << 2 << nothing
                               << "no target charset given";
    QTest::newRow("forcing a detected source") << QStringList{"recode", "-F", "-t", "utf-8"} << phrase1251 << kEnglish
                                               << 2 << nothing << "--force-source needs a source";

    // Bad usage of the commands that change files ("@DIR" is a folder holding a windows-1251 file
    // and a marked one): nothing in it changes.
    QTest::newRow("recode of files without a target")
        << QStringList{"recode", "@DIR"} << nothing << kEnglish << 2 << nothing << "no target charset given";
    QTest::newRow("recode of files to an unknown charset") << QStringList{"recode", "-t", "koi8", "@DIR"} << nothing
                                                           << kEnglish << 2 << nothing << "unknown charset: koi8";
    QTest::newRow("forcing a detected source on files") << QStringList{"recode", "-F", "-t", "utf-8", "@DIR"} << nothing
                                                        << kEnglish << 2 << nothing << "--force-source needs a source";
    QTest::newRow("standard input among paths") << QStringList{"recode", "-t", "utf-8", "-", "@DIR"} << phrase1251
                                                << kEnglish << 2 << nothing << "give either - or paths";
    QTest::newRow("output file for files in place")
        << QStringList{"recode", "-t", "utf-8", "-o", "@DIR/out.txt", "@DIR"} << nothing << kEnglish << 2 << nothing
        << "--output is for standard input only";
    QTest::newRow("empty backup extension") << QStringList{"recode", "-t", "utf-8", "--backup=", "@DIR"} << nothing
                                            << kEnglish << 2 << nothing << "option --backup needs a value";
    QTest::newRow("backup extension the shell made a folder")
        << QStringList{"recode", "-t", "utf-8", "-b", "/root", "@DIR"} << nothing << kEnglish << 2 << nothing
        << "a backup extension can't hold «/»: /root";
    QTest::newRow("empty mask") << QStringList{"recode", "-t", "utf-8", "-m", "", "@DIR"} << nothing << kEnglish << 2
                                << nothing << "option --mask needs a value";
    QTest::newRow("dry run of standard input") << QStringList{"recode", "-t", "utf-8", "--dry-run"} << phrase1251
                                               << kEnglish << 2 << nothing << "--dry-run is for files and folders";
    QTest::newRow("backup of standard input") << QStringList{"recode", "-t", "utf-8", "-b", ".bak", "-"} << phrase1251
                                              << kEnglish << 2 << nothing << "--backup is for files and folders";
    QTest::newRow("hidden files of standard input")
        << QStringList{"recode", "-t", "utf-8", "-H", "--fix-declaration"} << phrase1251 << kEnglish << 2 << nothing
        << "--hidden is for files and folders";
    QTest::newRow("strip-bom without paths")
        << QStringList{"strip-bom"} << nothing << kEnglish << 2 << nothing << "no files or folders given";
    QTest::newRow("strip-bom of standard input")
        << QStringList{"strip-bom", "-"} << nothing << kEnglish << 2 << nothing << "give either - or paths";
    QTest::newRow("strip-bom has no charsets") << QStringList{"strip-bom", "-t", "utf-8", "@DIR"} << nothing << kEnglish
                                               << 2 << nothing << "unknown option: -t";
    QTest::newRow("strip-bom keeps no backups") << QStringList{"strip-bom", "--backup=.bak", "@DIR"} << nothing
                                                << kEnglish << 2 << nothing << "unknown option: --backup";
    QTest::newRow("strip-bom flag given a value") << QStringList{"strip-bom", "--dry-run=no", "@DIR"} << nothing
                                                  << kEnglish << 2 << nothing << "option --dry-run takes no value";
    QTest::newRow("batch usage error in Russian")
        << QStringList{"strip-bom"} << nothing << kRussian << 2 << nothing << "не указаны файлы или папки";
    QTest::newRow("repair takes no paths") << QStringList{"repair", "notes.txt"} << utf8(kPhrase) << kEnglish << 2
                                           << nothing << "unexpected argument: notes.txt";
    QTest::newRow("usage error in Russian")
        << QStringList{"frob"} << nothing << kRussian << 2 << nothing << "неизвестная команда: frob";
    QTest::newRow("LC_ALL wins over LANG")
        << QStringList{"frob"} << nothing << QStringList{"LC_ALL=C.UTF-8", "LANG=ru_RU.UTF-8"} << 2 << nothing
        << "unknown command: frob";
    QTest::newRow("LC_MESSAGES wins over LANG")
        << QStringList{"frob"} << nothing << QStringList{"LC_MESSAGES=ru_RU.UTF-8", "LANG=C.UTF-8"} << 2 << nothing
        << "неизвестная команда: frob";

    // The filter: what it writes, byte for byte.
    QTest::newRow("detected windows-1251 to utf-8")
        << QStringList{"recode", "-t", "utf-8"} << phrase1251 << kEnglish << 0 << utf8(kPhrase) << "";
    QTest::newRow("named source, iconv spellings")
        << QStringList{"recode", "--from=CP1251", "-tUTF8"} << phrase1251 << kEnglish << 0 << utf8(kPhrase) << "";
    QTest::newRow("standard input named -") << QStringList{"recode", "-f", "koi8r", "-t", "Windows-1251", "-"}
                                            << phraseKoi8 << kEnglish << 0 << phrase1251 << "";
    QTest::newRow("options after --") << QStringList{"recode", "-t", "utf-8", "--", "-"} << phrase1251 << kEnglish << 0
                                      << utf8(kPhrase) << "";
    QTest::newRow("detected source already the target")
        << QStringList{"recode", "-t", "windows-1251"} << phrase1251 << kEnglish << 0 << phrase1251 << "";
    QTest::newRow("ASCII passes as it is")
        << QStringList{"recode", "-t", "koi8-r"} << ascii << kEnglish << 0 << ascii << "";
    QTest::newRow("ASCII gets a mark") << QStringList{"recode", "-t", "UTF-8-BOM"} << ascii << kEnglish << 0
                                       << kMark + ascii << "";
    QTest::newRow("marked UTF-8 keeps its one mark")
        << QStringList{"recode", "-t", "utf-8-bom"} << kMark + utf8(kPhrase) << kEnglish << 0 << kMark + utf8(kPhrase)
        << "";
    QTest::newRow("windows-1251 to marked UTF-8") << QStringList{"recode", "-f", "cp1251", "-t", "utf8-bom"}
                                                  << phrase1251 << kEnglish << 0 << kMark + utf8(kPhrase) << "";
    QTest::newRow("empty input") << QStringList{"recode", "-t", "utf-8"} << nothing << kEnglish << 0 << nothing << "";

    // Refusals: exit 1, nothing written.
    QTest::newRow("too little to tell the charset")
        << QStringList{"recode", "-t", "utf-8"} << QByteArray("\xCF\xF0") << kEnglish << 1 << nothing
        << "too little text to judge; name the source charset yourself";
    QTest::newRow("UTF-8 under a named single-byte source")
        << QStringList{"recode", "-f", "cp1251", "-t", "utf-8"} << utf8(kPhrase) << kEnglish << 1 << nothing
        << "the file is in utf-8 already, and recoding it from windows-1251 would encode it a second time";
    QTest::newRow("an earlier run's output under the first run's source")
        << QStringList{"recode", "-f", "cp1251", "-t", "koi8-r"} << phraseKoi8 << kEnglish << 1 << nothing
        << "the file looks like koi8-r, not windows-1251: recoding it from windows-1251 would spoil it; if the source "
           "is windows-1251 all the same, add --force-source";
    QTest::newRow("windows-1251 under a named utf-8 source")
        << QStringList{"recode", "-f", "utf-8", "-t", "koi8-r"} << phrase1251 << kEnglish << 1 << nothing
        << "refused, nothing written: bytes invalid in utf-8: 46, the first is 0xD1 in line 1, column 1\n";
    QTest::newRow("binary input") << QStringList{"recode", "-t", "utf-8"} << QByteArray("abc\0def", 7) << kEnglish << 1
                                  << nothing << "this is a binary file, not text: a NUL byte at offset 3";
    QTest::newRow("binary input, forced") << QStringList{"recode", "-f", "cp1251", "-F", "-t", "utf-8"}
                                          << QByteArray("abc\0def", 7) << kEnglish << 1 << nothing << "NUL byte";
    QTest::newRow("UTF-16") << QStringList{"recode", "-f", "cp1251", "-t", "utf-8"}
                            << QByteArray("\xFF\xFE"
                                          "A\0B\0",
                                          6)
                            << kEnglish << 1 << nothing << "UTF-16";
    QTest::newRow("characters the target lacks")
        << QStringList{"recode", "-t", "koi8-r"} << utf8(QStringLiteral("№ 5 — «Привет»\n")) << kEnglish << 1 << nothing
        << "characters that koi8-r lacks: 4, the first is «№» (U+2116) in line 1, column 1";
    QTest::newRow("stray invalid byte in UTF-8, forced")
        << QStringList{"recode", "-f", "utf-8", "-F", "-t", "cp1251"} << QByteArray(utf8(kPhrase) + "\xFF") << kEnglish
        << 1 << nothing << "refused, nothing written";
    QTest::newRow("refusal in Russian") << QStringList{"recode", "-t", "utf-8"} << QByteArray("abc\0def", 7) << kRussian
                                        << 1 << nothing
                                        << "отказ, ничего не записано: это двоичный файл, а не текст: нулевой байт";

    // Asked for: the output says so on standard error.
    QTest::newRow("look-alikes") << QStringList{"recode", "-t", "koi8-r", "--look-alikes"}
                                 << utf8(QStringLiteral("№ 5 — «Привет»\n")) << kEnglish << 0
                                 << encoded(QStringLiteral("N 5 - \"Привет\"\n"), "KOI8-R")
                                 << "characters replaced with look-alikes: 4";
    QTest::newRow("forced source") << QStringList{"recode", "-f", "windows-1251", "--force-source", "-t", "utf-8"}
                                   << utf8(kPhrase) << kEnglish << 0 << iconvBytes(utf8(kPhrase), "CP1251", "UTF-8")
                                   << "recoded from windows-1251 as forced (--force-source), although the text is in "
                                      "utf-8 already";
    const QByteArray page1251 =
        encoded(QStringLiteral("<meta charset=\"windows-1251\">\n") + kPhrase + kPhrase, "CP1251");
    QTest::newRow("a declaration the recode would make false")
        << QStringList{"recode", "-t", "utf-8"} << page1251 << kEnglish << 1 << nothing
        << "the file declares another charset, and the recode would make the declaration false";
    QTest::newRow("a declaration mended")
        << QStringList{"recode", "-t", "utf-8", "--fix-declaration"} << page1251 << kEnglish << 0
        << utf8(QStringLiteral("<meta charset=\"utf-8\">\n") + kPhrase + kPhrase)
        << "charset declaration mended to utf-8";

    // repair
    const QString utf8SeenAs1251 = QString::fromUtf8(iconvBytes(utf8(kPhrase), "CP1251", "UTF-8"));
    QTest::newRow("repair UTF-8 read as windows-1251")
        << QStringList{"repair"} << utf8(utf8SeenAs1251) << kEnglish << 0 << utf8(kPhrase)
        << "Repaired: the text in utf-8 had been read as windows-1251";
    const QByteArray koi8SeenAs1251 = iconvBytes(phraseKoi8, "CP1251", "UTF-8");
    QTest::newRow("repair koi8-r read as windows-1251")
        << QStringList{"repair"} << koi8SeenAs1251 << kRussian << 0 << utf8(kPhrase)
        << "Исправлено: текст в koi8-r был прочитан как windows-1251";
    QTest::newRow("repair keeps a mark") << QStringList{"repair"} << kMark + utf8(utf8SeenAs1251) << kEnglish << 0
                                         << kMark + utf8(kPhrase) << "Repaired";
    QTest::newRow("nothing to repair") << QStringList{"repair"} << utf8(kPhrase) << kEnglish << 0 << utf8(kPhrase)
                                       << "Nothing to repair";
    QTest::newRow("repair of no UTF-8") << QStringList{"repair"} << phrase1251 << kEnglish << 1 << nothing
                                        << "the input is not UTF-8: bytes invalid in utf-8";
}

void TestCli::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QString, errHolds);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(testsupport::writeBytes(dir.filePath("win.txt"), encoded(kPhrase + kPhrase, "CP1251")));
    QVERIFY(testsupport::writeBytes(dir.filePath("marked.txt"), kMark + utf8(kPhrase)));
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(dir.path());
    arguments.replaceInStrings(QStringLiteral("@DIR"), dir.path());

    const CliRun run = runCli(arguments, input, environment);
    QCOMPARE(testsupport::treeDifferences(before, testsupport::snapshotTree(dir.path())), QStringList());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    const QString err = QString::fromUtf8(run.err);
    if (errHolds.isEmpty())
        QVERIFY2(err.isEmpty(), qPrintable(err));
    else
        QVERIFY2(err.contains(errHolds), qPrintable(err));
    // Messages come from the program by name, one a line.
    if (!err.isEmpty())
        QVERIFY2(err.startsWith(QLatin1String("velquin-cli: ")) && err.endsWith(QLatin1Char('\n')), qPrintable(err));
    if (exitCode == 2)
        QVERIFY(err.contains(QLatin1String("velquin-cli --help")));
}

void TestCli::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("help");

    QTest::newRow("--help") << QStringList{"--help"} << kEnglish << true;
    QTest::newRow("-h in Russian") << QStringList{"-h"} << kRussian << true;
    QTest::newRow("help of a command") << QStringList{"recode", "--help"} << kEnglish << true;
    QTest::newRow("help among other options") << QStringList{"recode", "-t", "utf-8", "--help"} << kEnglish << true;
    QTest::newRow("--version") << QStringList{"--version"} << kEnglish << false;
    QTest::newRow("-V") << QStringList{"-V"} << kRussian << false;
    QTest::newRow("version of a command") << QStringList{"repair", "-V"} << kEnglish << false;
}

void TestCli::helpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, help);

    const CliRun run = runCli(arguments, QByteArray(), environment);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    if (!help) {
        QCOMPARE(run.out, QByteArray("velquin-cli " VELQUIN_VERSION "\n"));
        return;
    }
    const QString out = QString::fromUtf8(run.out);
    const bool russian = environment == kRussian;
    QVERIFY(
        out.startsWith(russian ? QStringLiteral("Использование: velquin-cli") : QStringLiteral("Usage: velquin-cli")));
    QCOMPARE(hasCyrillic(run.out.left(run.out.indexOf('\n'))), russian);
    for (const char *word : {"detect", "recode", "strip-bom", "repair", "--json", "--from", "--to", "--look-alikes",
                             "--force-source", "--backup", "--fix-declaration", "--mask", "--hidden", "--dry-run",
                             "--output", "--help", "--version", "utf-8-bom", "130"})
        QVERIFY2(out.contains(QLatin1String(word)), word);
}

void TestCli::englishMessagesHaveNoRussianLeft()
{
    // Every message of the table above in English, the text library's reasons included.
    const QList<QPair<QStringList, QByteArray>> lines = {
        {{}, {}},
        {{"recode", "-t", "cp1252"}, {}},
        {{"recode", "-t", "auto"}, {}},
        {{"recode", "-f", "utf-8-bom", "-t", "utf-8"}, {}},
        {{"recode", "-F", "-t", "utf-8"}, {}},
        {{"recode", "-t", "utf-8", "x"}, {}},
        {{"recode", "-t", "utf-8", "-o", "x", "y"}, {}},
        {{"recode", "-t", "utf-8", "-n"}, {}},
        {{"recode", "-t", "utf-8", "-", "y"}, {}},
        {{"strip-bom"}, {}},
        {{"strip-bom", "/nonexistent/file"}, {}},
        {{"recode", "-f", "cp1251"}, {}},
        {{"recode", "-t", "utf-8"}, QByteArray("ab\0", 3)},
        {{"recode", "-t", "utf-8"}, QByteArray("\xFF\xFE\0\0", 4)},
        {{"recode", "-t", "koi8-r"}, utf8(QStringLiteral("«Привет»"))},
        {{"recode", "-l", "-t", "koi8-r"}, utf8(QStringLiteral("Привет 😀"))},
        {{"recode", "-f", "utf-8", "-t", "koi8-r"}, QByteArray("abc \xFF")},
        {{"recode", "-f", "cp1251", "-t", "koi8-r"}, utf8(kPhrase)},
        {{"recode", "-f", "cp1251", "-t", "koi8-r"}, encoded(kPhrase, "KOI8-R")},
        {{"recode", "-f", "cp1251", "-F", "-t", "koi8-r"}, encoded(kPhrase, "KOI8-R")},
        {{"repair"}, QByteArray("abc \xFF")},
        {{"repair"}, QByteArray("abc")},
        {{"detect", "/nonexistent/file"}, {}},
    };
    for (const auto &line : lines) {
        const CliRun run = runCli(line.first, line.second, kEnglish);
        QVERIFY2(!run.err.isEmpty(), qPrintable(line.first.join(QLatin1Char(' '))));
        // Characters quoted from the input may be Cyrillic; nothing else is.
        QString err = QString::fromUtf8(run.err);
        err.remove(QRegularExpression(QStringLiteral("«[^»]*»")));
        QVERIFY2(!hasCyrillic(err.toUtf8()), qPrintable(err));
    }
}

void TestCli::filterMatchesIconv_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("iconvFrom");
    QTest::addColumn<QByteArray>("iconvTo");
    QTest::addColumn<QString>("text");

    const QString dosText = kPangrams + QStringLiteral("╔═╗ ░▒▓ ° ∙ √ № ¤ ■\n") + QChar(0x1A);
    // Without ° and ∙, which cp1125 reads as Ukrainian letters: a named cp866 source is refused
    // when the text reads as well in a charset the program doesn't recode.
    const QString dosFrames = kPangrams + QStringLiteral("╔═╗ ░▒▓ √ № ¤ ■\n") + QChar(0x1A);
    const QString windowsText = kPangrams + QStringLiteral("«кавычки» — тире, № 5, € 10, ‰, …\n");
    QTest::newRow("windows-1251 to utf-8, detected")
        << QStringList{"-t", "utf-8"} << QByteArray("CP1251") << QByteArray("UTF-8") << windowsText;
    QTest::newRow("utf-8 to windows-1251")
        << QStringList{"-f", "UTF-8", "-t", "cp1251"} << QByteArray("UTF-8") << QByteArray("CP1251") << windowsText;
    QTest::newRow("utf-8 to koi8-r") << QStringList{"-f", "utf8", "-t", "KOI8-R"} << QByteArray("UTF-8")
                                     << QByteArray("KOI8-R") << kPangrams;
    QTest::newRow("koi8-r to cp866") << QStringList{"-f", "koi8-r", "-t", "866"} << QByteArray("KOI8-R")
                                     << QByteArray("IBM866") << kPangrams;
    QTest::newRow("cp866 with frames and end-of-file byte to utf-8")
        << QStringList{"-f", "IBM866", "-t", "utf-8"} << QByteArray("IBM866") << QByteArray("UTF-8") << dosFrames;
    QTest::newRow("utf-8 to cp866 with frames")
        << QStringList{"-f", "utf-8", "-t", "cp866"} << QByteArray("UTF-8") << QByteArray("IBM866") << dosText;
    QTest::newRow("cp866 to ISO 8859-5") << QStringList{"--from", "cp866", "--to", "iso-8859-5"} << QByteArray("IBM866")
                                         << QByteArray("ISO-8859-5") << kPangrams;
    QTest::newRow("ISO 8859-5 to windows-1251") << QStringList{"-f", "ISO_8859-5", "-t", "windows-1251"}
                                                << QByteArray("ISO-8859-5") << QByteArray("CP1251") << kPangrams;
}

void TestCli::filterMatchesIconv()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, iconvFrom);
    QFETCH(QByteArray, iconvTo);
    QFETCH(QString, text);

    bool ok = false;
    const QByteArray input = iconvBytes(text.toUtf8(), "UTF-8", iconvFrom.constData(), &ok);
    QVERIFY(ok);
    const QByteArray expected = iconvBytes(input, iconvFrom.constData(), iconvTo.constData(), &ok);
    QVERIFY(ok);
    QVERIFY(expected != input);

    const CliRun run = runCli(QStringList{QStringLiteral("recode")} + arguments, input);
    QCOMPARE(QString::fromUtf8(run.err), QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.toHex(' '), expected.toHex(' '));
}

void TestCli::detectFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    const QString long1251 = kPhrase + kPhrase + kPhrase;
    QVERIFY(testsupport::writeBytes(folder + "/win.txt", encoded(long1251, "CP1251")));
    QVERIFY(testsupport::writeBytes(folder + "/koi.txt", encoded(long1251, "KOI8-R")));
    QVERIFY(testsupport::writeBytes(folder + "/dos.txt", encoded(long1251, "IBM866")));
    QVERIFY(testsupport::writeBytes(folder + "/iso.txt", encoded(long1251, "ISO-8859-5")));
    QVERIFY(testsupport::writeBytes(folder + "/utf.txt", utf8(long1251)));
    QVERIFY(testsupport::writeBytes(folder + "/plain.txt", "Just ASCII.\n"));
    QVERIFY(testsupport::writeBytes(folder + "/image.bin", QByteArray("\x89PNG\r\n\x1A\n\0\0\0", 11)));
    QVERIFY(testsupport::writeBytes(folder + "/short.txt", "\xCF\xF0"));
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(folder);

    const QStringList names = {"win.txt", "koi.txt",   "missing.txt", "dos.txt",  "iso.txt",
                               "utf.txt", "plain.txt", "image.bin",   "short.txt"};
    QStringList paths;
    for (const QString &name : names)
        paths.append(folder + QLatin1Char('/') + name);
    const CliRun run = runCli(QStringList{QStringLiteral("detect")} + paths);
    // One file can't be read: the others are all reported, and the status says one failed.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("velquin-cli: %1/missing.txt: can't read: No such file or directory\n").arg(folder));
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected = {
        "win.txt: windows-1251 (confident, certainty 1.00; candidates: windows-1251, ",
        "koi.txt: koi8-r (confident, certainty 1.00; candidates: koi8-r, ",
        "dos.txt: cp866 (confident, certainty 1.00; candidates: cp866, ",
        "iso.txt: ISO 8859-5 (confident, certainty 1.00; candidates: ISO 8859-5, ",
        "utf.txt: utf-8 (confident, certainty 1.00; candidates: utf-8)",
        "plain.txt: ASCII (confident, certainty 1.00)",
        "image.bin: binary data (confident, certainty 1.00)",
        "short.txt: ",
    };
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines.at(i).startsWith(folder + QLatin1Char('/') + expected.at(i)), qPrintable(lines.at(i)));
    // A guess says that it is one, and why.
    QVERIFY2(lines.last().contains(QLatin1String("(not confident, certainty ")), qPrintable(lines.last()));
    QVERIFY2(lines.last().contains(QLatin1String("): ")), qPrintable(lines.last()));
    QVERIFY(testsupport::treeDifferences(before, testsupport::snapshotTree(folder)).isEmpty());

    // Standard input, without a name and as "-", in Russian.
    for (const QStringList &arguments : {QStringList{"detect"}, QStringList{"detect", "-"}}) {
        const CliRun stdinRun = runCli(arguments, encoded(long1251, "KOI8-R"), kRussian);
        QCOMPARE(stdinRun.exitCode, 0);
        QVERIFY2(QString::fromUtf8(stdinRun.out)
                     .startsWith(
                         QStringLiteral("(стандартный ввод): koi8-r (уверенно, уверенность 1.00; кандидаты: koi8-r, ")),
                 stdinRun.out.constData());
        QCOMPARE(stdinRun.out.count('\n'), 1);
    }
}

void TestCli::detectJson()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString win = dir.filePath("win.txt");
    const QString unsure = dir.filePath("unsure.txt");
    const QString plain = dir.filePath("plain.txt");
    QVERIFY(testsupport::writeBytes(win, encoded(kPhrase + kPhrase, "CP1251")));
    QVERIFY(testsupport::writeBytes(unsure, "\xCF\xF0"));
    QVERIFY(testsupport::writeBytes(plain, "ASCII\n"));

    const CliRun run = runCli({"detect", "--json", win, unsure, plain});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QList<QJsonObject> objects;
    for (const QByteArray &line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), line.constData());
        objects.append(document.object());
    }
    QCOMPARE(objects.at(0).value("file").toString(), win);
    QCOMPARE(objects.at(0).value("charset").toString(), QStringLiteral("windows-1251"));
    QCOMPARE(objects.at(0).value("confident").toBool(), true);
    QCOMPARE(objects.at(0).value("reason").toString(), QString());
    QCOMPARE(objects.at(0).value("candidates").toArray().size(), 4);
    QCOMPARE(objects.at(0).value("candidates").toArray().at(0).toObject().value("charset").toString(),
             QStringLiteral("windows-1251"));
    QVERIFY(objects.at(0).value("candidates").toArray().at(0).toObject().value("score").isDouble());

    QCOMPARE(objects.at(1).value("file").toString(), unsure);
    QCOMPARE(objects.at(1).value("confident").toBool(), false);
    QVERIFY(!objects.at(1).value("reason").toString().isEmpty());

    QCOMPARE(objects.at(2).value("ascii").toBool(), true);
    QCOMPARE(objects.at(2).value("charset").toString(), QString());
    for (const QJsonObject &object : objects) {
        for (const char *key : {"file", "charset", "ascii", "binary", "confident", "confidence", "candidates", "mixed",
                                "mixedCharsets", "foreignCharset", "reason"})
            QVERIFY2(object.contains(QLatin1String(key)), key);
    }
}

void TestCli::detectKeepsNameBytes()
{
    // A name in windows-1251 bytes, as an old disk holds it: the line names the file by the same
    // bytes, so a script can use it; JSON, which must be UTF-8, gets the readable form.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString makeAndRun = QStringLiteral("cd '%1' && name=$(printf '\\317\\360\\350\\354\\345\\360.txt') && "
                                              "printf 'ASCII' > \"$name\" && exec \"$0\" \"$@\" \"$name\"")
                                   .arg(dir.path());
    const CliRun line = runCli({"detect"}, QByteArray(), kEnglish, makeAndRun);
    QCOMPARE(line.exitCode, 0);
    QCOMPARE(line.out, QByteArray("\xCF\xF0\xE8\xEC\xE5\xF0.txt: ASCII (confident, certainty 1.00)\n"));
    const CliRun json = runCli({"detect", "-j"}, QByteArray(), kEnglish, makeAndRun);
    QCOMPARE(json.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(object.value("file").toString(), QStringLiteral("Пример.txt [name in windows-1251]"));
    // This process's own file names can't spell that name; the tree is removed by its bytes.
    QVERIFY(testsupport::removeTree(dir.path()));
}

void TestCli::outputFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("out.txt");
    const QByteArray phrase1251 = encoded(kPhrase, "CP1251");

    // A new file, then the same name again: the whole output, nothing on standard output.
    for (const QString &spelling : {QStringLiteral("-o"), QStringLiteral("--output")}) {
        const CliRun run = runCli({"recode", "-t", "utf-8", spelling, target}, phrase1251);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(testsupport::readBytes(target), utf8(kPhrase));
    }
    const CliRun joined = runCli({"recode", "-t", "koi8-r", "--output=" + target}, phrase1251);
    QCOMPARE(joined.exitCode, 0);
    QCOMPARE(testsupport::readBytes(target), encoded(kPhrase, "KOI8-R"));

    // A refusal leaves the file and the folder exactly as they were.
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(dir.path());
    for (const QByteArray &input : {QByteArray("\xCF\xF0"), QByteArray("a\0b", 3), utf8(QStringLiteral("€ 5"))}) {
        const CliRun refused = runCli({"recode", "-t", "koi8-r", "-o", target}, input);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY(refused.err.contains("refused, nothing written"));
        QCOMPARE(testsupport::treeDifferences(before, testsupport::snapshotTree(dir.path())), QStringList());
    }
    const CliRun repairRefused = runCli({"repair", "-o", target}, QByteArray("\xFF"));
    QCOMPARE(repairRefused.exitCode, 1);
    QCOMPARE(testsupport::treeDifferences(before, testsupport::snapshotTree(dir.path())), QStringList());

    // A file that nobody may write is refused, whoever runs the program (root could replace it).
    const QString readOnly = dir.filePath("read-only.txt");
    QVERIFY(testsupport::writeBytes(readOnly, "old\n"));
    QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const testsupport::TreeSnapshot withReadOnly = testsupport::snapshotTree(dir.path());
    const CliRun readOnlyRun = runCli({"recode", "-t", "utf-8", "-o", readOnly}, phrase1251);
    QCOMPARE(readOnlyRun.exitCode, 1);
    QCOMPARE(readOnlyRun.err, "velquin-cli: can't write " + readOnly.toUtf8() + ": The file is read-only\n");
    QCOMPARE(testsupport::treeDifferences(withReadOnly, testsupport::snapshotTree(dir.path())), QStringList());

    // A link stays a link; its target gets the output.
    const QString linkTarget = dir.filePath("link-target.txt");
    const QString link = dir.filePath("link.txt");
    QVERIFY(testsupport::writeBytes(linkTarget, "old\n"));
    QVERIFY(QFile::link(linkTarget, link));
    QCOMPARE(runCli({"recode", "-t", "utf-8", "-o", link}, phrase1251).exitCode, 0);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(testsupport::readBytes(linkTarget), utf8(kPhrase));

    // A device is written into, never replaced by a plain file.
    const CliRun toNull = runCli({"recode", "-t", "utf-8", "-o", "/dev/null"}, phrase1251);
    QCOMPARE(toNull.exitCode, 0);
    QCOMPARE(toNull.out, QByteArray());
    QVERIFY(!QFileInfo(QStringLiteral("/dev/null")).isFile());

    // repair writes to the file too.
    const QString repaired = dir.filePath("repaired.txt");
    const CliRun repair = runCli({"repair", "-o", repaired}, iconvBytes(utf8(kPhrase), "CP1251", "UTF-8"));
    QCOMPARE(repair.exitCode, 0);
    QCOMPARE(testsupport::readBytes(repaired), utf8(kPhrase));
}

void TestCli::failedWritesWriteNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("out.txt");
    const QByteArray old("the older file\n");
    QVERIFY(testsupport::writeBytes(target, old));
    // Big enough that the write fails past the limit, after the file was opened.
    QString big;
    while (big.size() < 200000)
        big += kPhrase;
    const QByteArray input = encoded(big, "CP1251");
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(dir.path());

    // ulimit -f counts blocks of 512 bytes; an ignored SIGXFSZ makes the write fail with EFBIG.
    const QString limited = QStringLiteral("trap '' XFSZ; ulimit -f 64 && exec \"$0\" \"$@\"");
    const CliRun run = runCli({"recode", "-t", "utf-8", "-o", target}, input, kEnglish, limited);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith("velquin-cli: can't write " + target.toUtf8() + ": "), run.err.constData());
    QCOMPARE(testsupport::treeDifferences(before, testsupport::snapshotTree(dir.path())), QStringList());

    // A folder that doesn't exist.
    const CliRun missing = runCli({"recode", "-t", "utf-8", "-o", dir.filePath("no/such/file")}, input);
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.startsWith("velquin-cli: can't write "));

    // Standard output that can't take the bytes.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        const CliRun full = runCli({"recode", "-t", "utf-8"}, input, kEnglish, QString(), QStringLiteral("/dev/full"));
        QCOMPARE(full.exitCode, 1);
        QVERIFY2(full.err.startsWith("velquin-cli: can't write standard output: "), full.err.constData());
        const CliRun detectFull =
            runCli({"detect", target}, QByteArray(), kEnglish, QString(), QStringLiteral("/dev/full"));
        QCOMPARE(detectFull.exitCode, 1);
        QCOMPARE(detectFull.err, QByteArray("velquin-cli: can't write standard output: No space left on device\n"));
        // A folder's run holds its lines back from a file or a pipe, and still says when they
        // could not be written.
        const QString folder = dir.filePath("folder");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(testsupport::writeBytes(folder + "/a.txt", encoded(kPhrase, "CP1251")));
        const CliRun batchFull = runCli({"recode", "-f", "windows-1251", "-t", "utf-8", folder}, QByteArray(), kEnglish,
                                        QString(), QStringLiteral("/dev/full"));
        QCOMPARE(batchFull.exitCode, 1);
        QVERIFY2(batchFull.err.contains("can't write standard output: No space left on device"),
                 batchFull.err.constData());
    }
}

void TestCli::batchOnFolder_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<FileBytes>("changes");  // files that change or appear, with their bytes afterwards
    QTest::addColumn<QStringList>("outLines");  // lines that standard output must hold, "@DIR" for the folder
    QTest::addColumn<QString>("errHolds");  // empty: nothing on standard error

    const QString text = kPhrase + kPhrase;
    const QByteArray utf = utf8(text);
    const QMap<QString, QByteArray> fixture = batchFixture();
    const FileBytes none;

    // Every file below the folder: the refused ones make the status 1.
    QTest::newRow("folder to utf-8, every file")
        << QStringList{"recode", "-t", "utf-8", "@DIR"} << 1
        << FileBytes{{"win.txt", utf}, {"koi.txt", utf}, {"page.htm", utf}, {"sub/deep.txt", utf}}
        << QStringList{"@DIR/koi.txt: koi8-r → utf-8", "@DIR/win.txt: windows-1251 → utf-8",
                       "Files: 8; recoded: 4, unchanged: 3, refused: 1"}
        << "@DIR/short.txt: refused: ";
    QTest::newRow("mask") << QStringList{"recode", "--to=UTF8", "--mask=*.TXT", "@DIR"} << 1
                          << FileBytes{{"win.txt", utf}, {"koi.txt", utf}, {"sub/deep.txt", utf}}
                          << QStringList{"Files: 7; recoded: 3, unchanged: 3, refused: 1"}
                          << "@DIR/short.txt: refused: ";
    QTest::newRow("hidden files and folders")
        << QStringList{"recode", "-t", "utf-8", "-H", "-m", "*.txt", "@DIR/.secret", "@DIR/sub", "@DIR/win.txt"} << 0
        << FileBytes{{".secret/inner.txt", utf}, {"sub/deep.txt", utf}, {"win.txt", utf}}
        << QStringList{"Files: 3; recoded: 3, unchanged: 0, refused: 0"} << "";
    QTest::newRow("files named directly whatever the mask, hidden or not")
        << QStringList{"recode", "-t", "utf-8", "-m", "*.txt", "@DIR/page.htm", "@DIR/.hidden.txt"} << 0
        << FileBytes{{"page.htm", utf}, {".hidden.txt", utf}}
        << QStringList{"@DIR/page.htm: windows-1251 → utf-8", "Files: 2; recoded: 2, unchanged: 0, refused: 0"} << "";
    QTest::newRow("named source, iconv spelling, backups")
        << QStringList{"recode", "-f", "CP1251", "-t", "koi8r", "-b", ".bak", "@DIR/win.txt", "@DIR/page.htm"} << 0
        << FileBytes{{"win.txt", encoded(text, "KOI8-R")},
                     {"win.txt.bak", fixture.value("win.txt")},
                     {"page.htm", encoded(text, "KOI8-R")},
                     {"page.htm.bak", fixture.value("page.htm")}}
        << QStringList{"Files: 2; recoded: 2, unchanged: 0, refused: 0"} << "";
    QTest::newRow("named source the content contradicts: no backup either")
        << QStringList{"recode", "-f", "windows-1251", "-t", "utf-8", "-b", "~", "@DIR/koi.txt", "@DIR/utf.txt"} << 1
        << none << QStringList{"Files: 2; recoded: 0, unchanged: 0, refused: 2"} << "@DIR/koi.txt: refused: ";
    QTest::newRow("forced source") << QStringList{"recode", "-f", "windows-1251", "-F", "-t", "utf-8", "@DIR/koi.txt"}
                                   << 0
                                   << FileBytes{{"koi.txt", iconvBytes(fixture.value("koi.txt"), "CP1251", "UTF-8")}}
                                   << QStringList{"Files: 1; recoded: 1, unchanged: 0, refused: 0"} << "";
    QTest::newRow("missing file") << QStringList{"recode", "-t", "utf-8", "@DIR/none.txt", "@DIR/win.txt"} << 1
                                  << FileBytes{{"win.txt", utf}}
                                  << QStringList{"Files: 2; recoded: 1, unchanged: 0, refused: 1"}
                                  << "@DIR/none.txt: refused: ";
    QTest::newRow("dry run changes nothing")
        << QStringList{"recode", "-t", "utf-8", "--dry-run", "@DIR"} << 1 << none
        << QStringList{"Nothing changed (--dry-run). Files: 8; to recode: 4, unchanged: 3, to refuse: 1"} << "";
    QTest::newRow("dry run of files that would all go")
        << QStringList{"recode", "-t", "utf-8", "-n", "-m", "*.txt", "@DIR/sub", "@DIR/utf.txt"} << 0 << none
        << QStringList{"Nothing changed (--dry-run). Files: 2; to recode: 1, unchanged: 1, to refuse: 0"} << "";
    QTest::newRow("strip-bom over the folder")
        << QStringList{"strip-bom", "-H", "@DIR"} << 0 << FileBytes{{"marked.txt", utf}}
        << QStringList{"Files: 10; mark removed: 1, no mark: 9, refused: 0"} << "";
    QTest::newRow("strip-bom dry run") << QStringList{"strip-bom", "-n", "-m", "*.txt", "@DIR"} << 0 << none
                                       << QStringList{"@DIR/marked.txt: the mark will be removed",
                                                      "@DIR/utf.txt: no mark, will not change",
                                                      "Nothing changed (--dry-run). Files: 7; mark to remove: 1, "
                                                      "no mark: 6, to refuse: 0"}
                                       << "";
    QTest::newRow("strip-bom of a missing file")
        << QStringList{"strip-bom", "@DIR/none.txt"} << 1 << none
        << QStringList{"Files: 1; mark removed: 0, no mark: 0, refused: 1"} << "@DIR/none.txt: refused: ";
}

void TestCli::batchOnFolder()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(FileBytes, changes);
    QFETCH(QStringList, outLines);
    QFETCH(QString, errHolds);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFixture(dir.path(), batchFixture()));
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(dir.path());
    arguments.replaceInStrings(QStringLiteral("@DIR"), dir.path());

    const CliRun run = runCli(arguments);
    const QString out = QString::fromUtf8(run.out);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("%1\n%2\n%3").arg(run.exitCode).arg(out, err)));

    // Changed files hold the new bytes and are still the same files, with their old times.
    const testsupport::TreeSnapshot after = testsupport::snapshotTree(dir.path());
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const QByteArray key = QFile::encodeName(it.key());
        QVERIFY2(after.contains(key), qPrintable(it.key()));
        QCOMPARE(after.value(key).content, it.value());
        if (before.contains(key)) {
            QCOMPARE(after.value(key).inode, before.value(key).inode);
            // A recode gives the file back its time; removing a mark is a change of the file's own.
            if (arguments.first() == QLatin1String("recode"))
                QCOMPARE(after.value(key).modifiedNsecs, before.value(key).modifiedNsecs);
        }
    }
    QCOMPARE(testsupport::treeDifferencesApartFrom(before, after, changes.keys()), QStringList());

    // One line per changed file on standard output, and the summary last.
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString line : outLines) {
        line.replace(QStringLiteral("@DIR"), dir.path());
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n---\n") + out));
    }
    QVERIFY2(!lines.isEmpty() && lines.last() == outLines.last(), qPrintable(out));
    if (!arguments.contains(QStringLiteral("-n")) && !arguments.contains(QStringLiteral("--dry-run")))
        QCOMPARE(lines.size() - 1,
                 changes.size() - std::count_if(changes.keyBegin(), changes.keyEnd(), [&](const QString &name) {
                     return !before.contains(QFile::encodeName(name));
                 }));
    if (errHolds.isEmpty()) {
        QVERIFY2(err.isEmpty(), qPrintable(err));
    } else {
        QVERIFY2(err.contains(QStringLiteral("velquin-cli: ") +
                              QString(errHolds).replace(QStringLiteral("@DIR"), dir.path())),
                 qPrintable(err));
    }
    // Every line in English, the engine's plans and reasons included.
    QString shown = out + err;
    shown.remove(QRegularExpression(QStringLiteral("«[^»]*»")));
    QVERIFY2(!hasCyrillic(shown.toUtf8()), qPrintable(shown));
    // Piped, standard error gets no progress line.
    QVERIFY(!run.err.contains('\r') && !run.err.contains('\x1b'));
}

void TestCli::progressOnlyOnTerminal()
{
    // script(1) gives the program a terminal; its output is what the terminal showed.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("script(1) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int i = 0; i < 5; ++i)
        QVERIFY(testsupport::writeBytes(dir.filePath(QStringLiteral("f%1.txt").arg(i)),
                                        encoded(kPhrase + kPhrase, "KOI8-R")));
    const QString command = QStringLiteral("'%1' recode -t utf-8 '%2'").arg(g_program, dir.path());
    const CliRun run =
        runCli({"-qec", command, "/dev/null"}, QByteArray(), kEnglish, QStringLiteral("exec script \"$@\""));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("\r\x1b[K[1/5] "), run.out.constData());
    QVERIFY2(run.out.contains("Files: 5; recoded: 5"), run.out.constData());
    // The progress is gone before each line and at the end: the lines start clean.
    QVERIFY2(run.out.contains("\r\x1b[K" + dir.path().toUtf8() + "/f"), run.out.constData());
}

void TestCli::interruptStopsAfterCurrentFile()
{
    // Many files and output that no one reads: once the pipe is full the program waits between
    // two files, so it can't have finished when the signal comes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int count = 3000;
    const QByteArray original = encoded(kPhrase, "KOI8-R") + encoded(kPhrase, "KOI8-R");
    for (int i = 0; i < count; ++i)
        QVERIFY(testsupport::writeBytes(
            dir.filePath(QStringLiteral("file-with-a-long-name-%1.txt").arg(i, 5, 10, QLatin1Char('0'))), original));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    process.setProcessEnvironment(env);
    process.start(g_program, {"recode", "-f", "koi8-r", "-t", "utf-8", dir.path()});
    QVERIFY(process.waitForStarted(30000));
    QVERIFY(process.waitForReadyRead(60000));
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int reported = lines.size() - 1;
    QVERIFY2(reported > 0 && reported < count, qPrintable(err));
    QCOMPARE(lines.last(), QStringLiteral("Files: %1; recoded: %2, unchanged: 0, refused: 0").arg(count).arg(reported));
    QVERIFY2(err.contains(QStringLiteral("velquin-cli: stopping after the current file")), qPrintable(err));
    QVERIFY2(err.endsWith(QStringLiteral("velquin-cli: stopped after %1 of %2 files; the other %3 were not touched\n")
                              .arg(reported)
                              .arg(count)
                              .arg(count - reported)),
             qPrintable(err));
    // Exactly the files reported were rewritten, each whole; the others are as they were.
    int rewritten = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray bytes = testsupport::readBytes(
            dir.filePath(QStringLiteral("file-with-a-long-name-%1.txt").arg(i, 5, 10, QLatin1Char('0'))));
        if (bytes == utf8(kPhrase + kPhrase))
            ++rewritten;
        else
            QCOMPARE(bytes, original);
    }
    QCOMPARE(rewritten, reported);
}

void TestCli::undoPutsTheLastBatchBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QMap<QString, QByteArray> fixture = batchFixture();
    QVERIFY(writeFixture(dir.path(), fixture));
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(dir.path());
    const QString log = m_programDir.filePath("velquin.log");
    QFile::remove(log);

    // A recode, then a dry run and a refused usage, which must leave the journal alone.
    const CliRun recode = runCli({"recode", "-t", "utf-8", "-b", ".bak", dir.path()}, QByteArray(), kRussian);
    QCOMPARE(recode.exitCode, 1);
    QCOMPARE(runCli({"recode", "-t", "koi8-r", "-n", dir.path()}).exitCode, 1);
    QCOMPARE(runCli({"strip-bom", "-n", dir.path()}).exitCode, 0);
    const QString logged = QString::fromUtf8(testsupport::readBytes(log));
    QVERIFY2(logged.contains(
                 QStringLiteral("Изменена кодировка с koi8-r (определена автоматически) на utf-8, файл: %1/koi.txt")
                     .arg(dir.path())),
             qPrintable(logged));
    QVERIFY2(logged.contains(QStringLiteral("Не удалось перекодировать файл %1/short.txt: ").arg(dir.path())),
             qPrintable(logged));
    QCOMPARE(logged.count(QLatin1Char('\n')), 8);

    const CliRun undo = runCli({"undo"});
    QVERIFY2(undo.exitCode == 0, undo.err.constData());
    QVERIFY2(undo.out.contains(QString(dir.path() + "/koi.txt: utf-8 → koi8-r\n").toUtf8()), undo.out.constData());
    QVERIFY2(undo.out.endsWith("Undone: 4, already as they were: 0, not restored: 0\n"), undo.out.constData());
    // Every file as it was, byte for byte, the same inode, the same time; the backups stay.
    QCOMPARE(testsupport::treeDifferences(before, testsupport::snapshotTree(dir.path())),
             QStringList({"new: koi.txt.bak", "new: page.htm.bak", "new: sub/deep.txt.bak", "new: win.txt.bak"}));
    const CliRun again = runCli({"undo"});
    QCOMPARE(again.exitCode, 1);
    QCOMPARE(again.err, QByteArray("velquin-cli: Nothing to undo\n"));

    // The marks strip-bom removed come back too, with the file's time.
    const QString marked = dir.filePath("marked.txt");
    const testsupport::TreeSnapshot beforeStrip = testsupport::snapshotTree(dir.path());
    QCOMPARE(runCli({"strip-bom", marked}).exitCode, 0);
    QCOMPARE(testsupport::readBytes(marked), fixture.value("marked.txt").mid(3));
    const CliRun undoStrip = runCli({"undo"}, QByteArray(), kRussian);
    QCOMPARE(undoStrip.exitCode, 0);
    QCOMPARE(undoStrip.out,
             QString(marked + ": BOM возвращён\nОтменено: 1, уже в исходном виде: 0, не восстановлено: 0\n").toUtf8());
    QCOMPARE(testsupport::treeDifferences(beforeStrip, testsupport::snapshotTree(dir.path())), QStringList());
}

void TestCli::oneBatchAtATime()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFixture(dir.path(), batchFixture()));
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(dir.path());
    BatchLock held(m_programDir.filePath("velquin.lock"));
    QVERIFY(held.tryAcquire());
    for (const QStringList &arguments : {QStringList{"recode", "-t", "utf-8", dir.path()},
                                         QStringList{"strip-bom", dir.path()}, QStringList{"undo"}}) {
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("velquin-cli: Another batch is running (PID "), run.err.constData());
        QCOMPARE(run.out, QByteArray());
    }
    // A dry run changes nothing, so it runs beside another batch.
    QCOMPARE(runCli({"recode", "-t", "utf-8", "-n", "-m", "*.htm", dir.path()}).exitCode, 0);
    QCOMPARE(testsupport::treeDifferences(before, testsupport::snapshotTree(dir.path())), QStringList());
    held.release();
    QCOMPARE(runCli({"recode", "-t", "utf-8", "-m", "*.htm", dir.path()}).exitCode, 0);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
