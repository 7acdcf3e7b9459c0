// File names that are not UTF-8 (Cyrillic names from old Windows, DOS and Unix disks, a stray
// invalid byte): the locale codec that keeps their bytes, and that changes nothing for valid
// names and other text; found by search and by drop, recoded, backed up, stripped of the mark,
// times kept, logged and opened, their bytes unchanged; shown and logged readably. Names and
// times on disk are checked through raw POSIX calls, never through the toolkit.

#include "text/activitylog.h"
#include "text/apppaths.h"
#include "app/mainwindow.h"
#include "app/settingable.h"
#include "tabs/recodefilestab.h"
#include "tabs/recodetexttab.h"
#include "tabs/removebomtab.h"
#include "testsupport/faultsupport.h"
#include "testsupport/expectedtexts.h"
#include "testsupport/scripteddialogs.h"
#include "testsupport/testsupport.h"
#include "text/appglobals.h"
#include "text/charsetcodec.h"
#include "text/filenamecodec.h"
#include "text/filenamemask.h"
#include "text/inplacerewrite.h"
#include "text/localurl.h"
#include "text/namecharset.h"
#include "text/readablenames.h"
#include "text/textfile.h"
#include "ui_mainwindow.h"
#include "ui_recodefilestab.h"
#include "ui_recodetexttab.h"
#include "ui_removebomtab.h"
#include "widgets/mylistview.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QUrl>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// "Привет, мир!" and a DOS line end in cp866, and the same text in UTF-8.
QByteArray cp866Text()
{
    return QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!\r\n");
}

QByteArray utf8Text()
{
    return QStringLiteral("Привет, мир!\r\n").toUtf8();
}

QByteArray encoded(const QString &text, const char *charset)
{
    return codecForCharset(QString::fromLatin1(charset))->fromUnicode(text);
}

// The names every end-to-end test works on: the bytes of the name and the charset a reader
// should see it in ("" for a valid UTF-8 name, shown as it is).
struct NameCase
{
    const char *tag;
    QByteArray bytes;
    QString charset;
};

QList<NameCase> nameCases()
{
    const QString document = QStringLiteral("Документ №1.txt");
    return {
        {"windows-1251", encoded(document, "windows-1251"), QStringLiteral("windows-1251")},
        {"cp866", encoded(document, "cp866"), QStringLiteral("cp866")},
        {"koi8-r", encoded(document, "koi8-r"), QStringLiteral("koi8-r")},
        {"lone invalid byte", QByteArray("report-\xFF.txt"), QString()},
        {"UTF-8 Cyrillic", document.toUtf8(), QString()},
        {"UTF-8 emoji", QStringLiteral("📄 заметки.txt").toUtf8(), QString()},
    };
}

// Raw POSIX access by bytes, bypassing the toolkit and its codec.
bool rawWrite(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

QByteArray rawRead(const QByteArray &path)
{
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<cannot open>";
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, int(count));
    ::close(fd);
    return content;
}

QSet<QByteArray> rawNames(const QByteArray &dir)
{
    QSet<QByteArray> names;
    DIR *stream = ::opendir(dir.constData());
    if (!stream)
        return names;
    while (const dirent *entry = ::readdir(stream)) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names.insert(QByteArray(entry->d_name));
    }
    ::closedir(stream);
    return names;
}

const timespec kOldTime = {981173106, 123456789};  // 2001-02-03, with nanoseconds

bool rawSetTime(const QByteArray &path)
{
    const timespec times[2] = {kOldTime, kOldTime};
    return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

bool rawHasOldTime(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && st.st_mtim.tv_sec == kOldTime.tv_sec &&
        st.st_mtim.tv_nsec == kOldTime.tv_nsec;
}

// Whether `bytes` are valid UTF-8, by the toolkit's own decoder.
bool isValidUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// The message part of a log line, after "[yyyy-MM-dd hh:mm:ss] ".
QStringList logMessages(const QString &logPath)
{
    QStringList messages;
    for (const QString &line : testsupport::readLines(logPath))
        messages << line.mid(22);
    return messages;
}

// A drop onto the list, as a file manager sends it: a "text/uri-list" with every byte of the
// path that is not plain ASCII percent-encoded as it is.
void dropUriList(MyListView *list, const QByteArray &uriList)
{
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
}

QByteArray fileUri(const QByteArray &rawPath)
{
    return "file://" + rawPath.toPercentEncoding("/") + "\r\n";
}

}  // namespace

class TstFileNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The codec.
    void everyByteStringRoundTrips_data();
    void everyByteStringRoundTrips();
    void randomByteStringsRoundTrip();
    void validTextIsConvertedAsBefore_data();
    void validTextIsConvertedAsBefore();
    void everyCodePointDecodesAsBefore();
    void contentsStillDecodeWithTheToolkitsUtf8();
    void installedOnlyForUtf8AndAsciiLocales_data();
    void installedOnlyForUtf8AndAsciiLocales();
    void searchUnderTheCLocale();
    void logBesideAnExecutableInAFolderNamedInCp1251();
    void settingsKeepNamesAndText();

    // Readable names.
    void likelyCharsetOfNames_data();
    void likelyCharsetOfNames();
    void readableForms_data();
    void readableForms();

    // Through the tabs.
    void maskMatchesAsTheWalkDoes();
    void searchFindsEveryName();
    void dropListsEveryName_data();
    void dropListsEveryName();
    void recodeBatchKeepsNames_data();
    void recodeBatchKeepsNames();
    void bomBatchKeepsNames_data();
    void bomBatchKeepsNames();
    void bigRewriteKeepsItsCopyBesideTheName();
    void listStatusAndBoxesShowNamesReadably();
    void doubleClickOpensFile();

private:
    // Creates the file of every name case in the work folder with `content` and an old time.
    void makeAllFiles(const QByteArray &content);
    QByteArray rawWork() const { return QFile::encodeName(m_workDir); }
    QString pathOf(const QByteArray &name) const { return m_workDir + QLatin1Char('/') + QFile::decodeName(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_workDir;
    QString m_logPath;
};

void TstFileNames::initTestCase()
{
    testsupport::prepareApp();
}

void TstFileNames::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_workDir = m_dir->filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(m_workDir));
    m_logPath = m_dir->filePath(QStringLiteral("activity.log"));
    AppGlobals::instance()->logFilePath = m_logPath;
}

void TstFileNames::cleanup()
{
    m_dir.reset();
}

void TstFileNames::makeAllFiles(const QByteArray &content)
{
    for (const NameCase &name : nameCases()) {
        QVERIFY(rawWrite(rawWork() + '/' + name.bytes, content));
        QVERIFY(rawSetTime(rawWork() + '/' + name.bytes));
    }
}

void TstFileNames::everyByteStringRoundTrips_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("escaped");  // holds bytes that are not valid UTF-8

    for (const NameCase &name : nameCases())
        QTest::newRow(name.tag) << name.bytes << !isValidUtf8(name.bytes);
    QTest::newRow("sequence cut off at the end") << QByteArray("abc\xD0") << true;
    QTest::newRow("sequence cut off before ASCII") << QByteArray("\xE2\x82.txt") << true;
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << true;
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << true;
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << true;
    QTest::newRow("encoded escape itself") << QByteArray("\xED\xB3\x84") << true;
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << true;
    QTest::newRow("lone continuation bytes") << QByteArray("\x80\xBF") << true;
    QTest::newRow("lead followed by lead") << QByteArray("\xE3\xC3\xA9") << true;
    QTest::newRow("largest code point") << QByteArray("\xF4\x8F\xBF\xBF") << false;
    QTest::newRow("noncharacter U+FFFF") << QByteArray("\xEF\xBF\xBF") << false;
    QTest::newRow("U+FFFD itself") << QByteArray("\xEF\xBF\xBD.txt") << false;
    QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBFname") << false;
}

void TstFileNames::everyByteStringRoundTrips()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, escaped);
    const QString name = QFile::decodeName(bytes);
    QCOMPARE(QFile::encodeName(name), bytes);
    QCOMPARE(hasEscapedBytes(name), escaped);
    QVERIFY(!name.contains(QChar::ReplacementCharacter) || bytes.contains("\xEF\xBF\xBD"));
    // A valid name reads as UTF-8 always did, except that a leading U+FEFF is kept as part of
    // the name instead of being dropped as a byte-order mark.
    if (!escaped && bytes.startsWith(kBom))
        QCOMPARE(name, QChar(0xFEFF) + QString::fromUtf8(bytes.mid(3)));
    else if (!escaped)
        QCOMPARE(name, QString::fromUtf8(bytes));
}

void TstFileNames::randomByteStringsRoundTrip()
{
    // Short strings drawn mostly from the high half, where the invalid and the valid sequences lie.
    QRandomGenerator random(1406);
    for (int n = 0; n < 200000; ++n) {
        QByteArray bytes(int(random.bounded(1, 9)), Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(random.bounded(4) == 0 ? random.bounded(1, 0x80) : random.bounded(0x80, 0x100));
        const QString name = QFile::decodeName(bytes);
        if (QFile::encodeName(name) != bytes)
            QFAIL(qPrintable(QStringLiteral("%1 does not round-trip").arg(QLatin1String(bytes.toHex()))));
        // Escaped bytes appear exactly where the bytes are not valid UTF-8, so no valid name can
        // be read as one with escaped bytes, nor the other way round.
        if (isValidUtf8(bytes) != !hasEscapedBytes(name))
            QFAIL(qPrintable(QStringLiteral("%1 is misjudged").arg(QLatin1String(bytes.toHex()))));
    }
}

void TstFileNames::validTextIsConvertedAsBefore_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QStringLiteral("plain text 123 ~!@#");
    QTest::newRow("Cyrillic") << QStringLiteral("Съешь же ещё этих мягких французских булок");
    QTest::newRow("emoji and CJK") << QStringLiteral("📄 文件 ✓ ǅ");
    QTest::newRow("empty") << QString();
    // Not valid UTF-16: the toolkit's UTF-8 writes '?' for it, and so does the codec.
    QTest::newRow("unpaired high surrogate") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"));
    QTest::newRow("low surrogate below the escapes") << (QStringLiteral("a") + QChar(0xDC00));
}

void TstFileNames::validTextIsConvertedAsBefore()
{
    QFETCH(QString, text);
    QTextCodec *utf8 = QTextCodec::codecForMib(106);
    QCOMPARE(text.toLocal8Bit(), utf8->fromUnicode(text));
    QCOMPARE(QFile::encodeName(text), utf8->fromUnicode(text));
    const QByteArray bytes = utf8->fromUnicode(text);
    QCOMPARE(QString::fromLocal8Bit(bytes), utf8->toUnicode(bytes));
    // The same with a state, as streams convert: the mark is written when the state asks for it.
    QTextCodec::ConverterState ours;
    QTextCodec::ConverterState theirs;
    QCOMPARE(QTextCodec::codecForLocale()->fromUnicode(text.constData(), text.size(), &ours),
             utf8->fromUnicode(text.constData(), text.size(), &theirs));
}

void TstFileNames::everyCodePointDecodesAsBefore()
{
    QString all;
    for (uint code = 1; code <= 0x10FFFF; ++code) {
        if (code == 0xD800)
            code = 0xE000;
        all += QString::fromUcs4(&code, 1);
    }
    const QByteArray bytes = all.toUtf8();
    QCOMPARE(QString::fromLocal8Bit(bytes), all);
    QCOMPARE(QFile::decodeName(bytes), QString::fromUtf8(bytes));
    QCOMPARE(all.toLocal8Bit(), bytes);
}

void TstFileNames::contentsStillDecodeWithTheToolkitsUtf8()
{
    // The codec is the locale's alone: looking up "utf-8" by name or number gives the toolkit's,
    // so a file's content with invalid bytes still reads as U+FFFD, never as escaped bytes.
    QTextCodec *locale = QTextCodec::codecForLocale();
    QVERIFY(locale != QTextCodec::codecForMib(106));
    for (const char *name : {"utf-8", "UTF-8", "utf8"})
        QCOMPARE(QTextCodec::codecForName(name), QTextCodec::codecForMib(106));
    QCOMPARE(codecForCharset(QStringLiteral("utf-8")), QTextCodec::codecForMib(106));

    const QString path = m_dir->filePath(QStringLiteral("content.txt"));
    QVERIFY(testsupport::writeBytes(path, "ok \xC4\xEE\xEA"));
    const TextFileReadResult read = readTextFile(path, QStringLiteral("utf-8"));
    QVERIFY(read.ok);
    QCOMPARE(read.text, QStringLiteral("ok ") + QString(3, QChar::ReplacementCharacter));
}

void TstFileNames::installedOnlyForUtf8AndAsciiLocales_data()
{
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<bool>("installed");
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << true;
    QTest::newRow("utf8") << QByteArray("utf8") << true;
    QTest::newRow("C and POSIX") << QByteArray("ANSI_X3.4-1968") << true;
    // Names on such systems are in that charset; reading them as UTF-8 would garble valid ones.
    QTest::newRow("KOI8-R") << QByteArray("KOI8-R") << false;
    QTest::newRow("CP1251") << QByteArray("CP1251") << false;
    QTest::newRow("ISO-8859-5") << QByteArray("ISO-8859-5") << false;
    QTest::newRow("EUC-JP") << QByteArray("EUC-JP") << false;
    QTest::newRow("GB18030") << QByteArray("GB18030") << false;
}

void TstFileNames::installedOnlyForUtf8AndAsciiLocales()
{
    QFETCH(QByteArray, codeset);
    QFETCH(bool, installed);
    QCOMPARE(fileNameCodecSuitsCodeset(codeset), installed);
    // This process runs under a UTF-8 or the C locale, so the codec is in place, once.
    QVERIFY(installFileNameCodec());
    QVERIFY(installFileNameCodec());
    QVERIFY(hasEscapedBytes(QFile::decodeName("\xFF")));
}

void TstFileNames::searchUnderTheCLocale()
{
    // The whole search test once more in a process of its own under the C locale.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("searchFindsEveryName"), QStringLiteral("dropListsEveryName")});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAll().constData());
}

void TstFileNames::logBesideAnExecutableInAFolderNamedInCp1251()
{
    // The application object reads the program's own path once, while it is built; the codec
    // must be in place before, as main() puts it (and this test program's main() does too).
    const QByteArray expected = qgetenv("VELQUIN_FILENAMES_EXPECTED_LOG");
    if (!expected.isEmpty()) {
        QCOMPARE(QFile::encodeName(logFilePathForApp()).toHex(), expected);
        return;
    }
    const QByteArray folder = rawWork() + '/' + encoded(QStringLiteral("Программы"), "windows-1251");
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    const QString copy = QFile::decodeName(folder + "/tst_filenames");
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELQUIN_FILENAMES_EXPECTED_LOG"),
                       QString::fromLatin1((folder + "/tst_filenames.log").toHex()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(copy, {QStringLiteral("logBesideAnExecutableInAFolderNamedInCp1251")});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAll().constData());
}

void TstFileNames::settingsKeepNamesAndText()
{
    // A folder with a windows-1251 name in the path field, a Cyrillic UTF-8 text in the mask, and
    // the settings file itself in a folder whose name is cp866.
    const QByteArray rawFolder = rawWork() + '/' + encoded(QStringLiteral("Настройки"), "cp866");
    QCOMPARE(::mkdir(rawFolder.constData(), 0755), 0);
    const QString settingsPath = QFile::decodeName(rawFolder + "/velquin.ini");
    const QString path = pathOf(encoded(QStringLiteral("Архив"), "windows-1251"));
    const QString mask = QStringLiteral("*.тхт");
    {
        SettingsFile settings(settingsPath);
        settings.setValue(QStringLiteral("recodefiles/path"), path);
        settings.setValue(QStringLiteral("recodefiles/mask"), mask);
    }
    QVERIFY(rawNames(rawFolder).contains("velquin.ini"));
    const QByteArray ini = rawRead(rawFolder + "/velquin.ini");
    // The INI writer spells every non-ASCII character as an escape, as it always did.
    QVERIFY2(std::all_of(ini.cbegin(), ini.cend(), [](char c) { return uchar(c) < 0x80; }), ini.constData());
    QVERIFY(ini.contains("mask=*.\\x442\\x445\\x442"));
    const QSettings read(settingsPath, QSettings::IniFormat);
    QCOMPARE(read.value(QStringLiteral("recodefiles/path")).toString(), path);
    QCOMPARE(read.value(QStringLiteral("recodefiles/mask")).toString(), mask);
}

void TstFileNames::likelyCharsetOfNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("charset");
    const QStringList names = {
        QStringLiteral("Документ"),
        QStringLiteral("отчёт за 2023 год"),
        QStringLiteral("Новая папка"),
        QStringLiteral("письмо маме"),
        QStringLiteral("Счет-фактура №15"),
        QStringLiteral("readme_Список"),
        QStringLiteral("Фото с дачи"),
        // Wholly in capitals, as DOS names often were: the capitals of windows-1251 are the small
        // letters of koi8-r and the other way round (ПРИВЕТ in windows-1251 reads as ожибер).
        QStringLiteral("ПРИВЕТ"),
        QStringLiteral("ОТЧЁТ ЗА ГОД"),
    };
    for (const char *charset : {"windows-1251", "cp866", "koi8-r"}) {
        for (const QString &name : names)
            QTest::addRow("%s: %s", charset, qPrintable(name)) << name << QString::fromLatin1(charset);
    }
}

void TstFileNames::likelyCharsetOfNames()
{
    QFETCH(QString, name);
    QFETCH(QString, charset);
    QCOMPARE(likelyNameCharset(encoded(name, qPrintable(charset))), charset);
}

void TstFileNames::readableForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readable");
    const QString folder = QStringLiteral("/home/user/Архив/");
    const QString document = QStringLiteral("Документ.txt");
    QTest::newRow("valid path unchanged") << folder + document << folder + document;
    QTest::newRow("emoji unchanged") << QStringLiteral("/tmp/📄.txt") << QStringLiteral("/tmp/📄.txt");
    for (const char *charset : {"windows-1251", "cp866", "koi8-r"}) {
        QTest::addRow("%s path", charset)
            << folder + QFile::decodeName(encoded(document, charset))
            << folder + document + QStringLiteral(" [имя в %1]").arg(QLatin1String(charset));
    }
    // In cp866 the bytes of "уме" in "Документ" happen to be valid UTF-8 (U+3B25): the name is
    // read whole from its bytes.
    QTest::newRow("status text, folder and name both cp866")
        << QStringLiteral("Перекодировка файла /") +
            QFile::decodeName(encoded(QStringLiteral("Старое/Документ"), "cp866"))
        << QStringLiteral("Перекодировка файла /Старое/Документ [имя в cp866]");
    QTest::newRow("lone invalid byte") << QFile::decodeName("/tmp/report-\xFF.txt")
                                       << QStringLiteral("/tmp/report-я.txt [имя в windows-1251]");
    // The mark follows the name it belongs to, and each name gets its own guess.
    const QString koiName = QFile::decodeName(encoded(QStringLiteral("Письмо маме.txt"), "koi8-r"));
    const QString dosName = QFile::decodeName(encoded(QStringLiteral("Отчёт за май.txt"), "cp866"));
    QTest::newRow("two names, two charsets")
        << QStringLiteral("Файл /a/%1 уже перекодирован в этом запуске под именем /b/%2").arg(koiName, dosName)
        << QStringLiteral("Файл /a/Письмо маме.txt [имя в koi8-r] уже перекодирован в этом запуске под именем "
                          "/b/Отчёт за май.txt [имя в cp866]");
    QTest::newRow("box details, a reason after each name")
        << QStringLiteral("/a/%1: Отказано в доступе\n/b/%2: Нет такого файла").arg(koiName, dosName)
        << QStringLiteral("/a/Письмо маме.txt [имя в koi8-r]: Отказано в доступе\n"
                          "/b/Отчёт за май.txt [имя в cp866]: Нет такого файла");
    QTest::newRow("name with ASCII words after its letters")
        << QStringLiteral("Перекодировка файла /d/%1 final v2.txt").arg(dosName)
        << QStringLiteral("Перекодировка файла /d/Отчёт за май.txt final v2.txt [имя в cp866]");
    QTest::newRow("valid name beside one that is not")
        << QStringLiteral("Файл /a/%1 уже перекодирован в этом запуске под именем /b/Отчёт.txt").arg(koiName)
        << QStringLiteral("Файл /a/Письмо маме.txt [имя в koi8-r] уже перекодирован в этом запуске под именем "
                          "/b/Отчёт.txt");
}

void TstFileNames::readableForms()
{
    QFETCH(QString, text);
    QFETCH(QString, readable);
    QCOMPARE(::readableFileNames(text), readable);
    QVERIFY(!hasEscapedBytes(::readableFileNames(text)));
}

void TstFileNames::maskMatchesAsTheWalkDoes()
{
    // For valid names the mask gives exactly the toolkit's own name filter.
    const QStringList names = {QStringLiteral("a.txt"),     QStringLiteral("B.TXT"),     QStringLiteral(".hidden.txt"),
                               QStringLiteral("Отчёт.txt"), QStringLiteral("ОТЧЁТ.TXT"), QStringLiteral("a.txt;b.csv"),
                               QStringLiteral("[x].txt"),   QStringLiteral("x.txt.bak"), QStringLiteral("file 1.csv")};
    for (const QString &name : names)
        QVERIFY(testsupport::writeBytes(m_workDir + QLatin1Char('/') + name, "x"));
    const QStringList masks = {QStringLiteral("*.txt"),       QStringLiteral("*"),         QString(),
                               QStringLiteral("?.txt"),       QStringLiteral("отчёт*"),    QStringLiteral("[ab].txt"),
                               QStringLiteral("*.txt;*.csv"), QStringLiteral("[[]x].txt"), QStringLiteral("* 1.*")};
    for (const QString &mask : masks) {
        QStringList byWalk;
        QDirIterator walk(m_workDir, QStringList{mask}, QDir::Files | QDir::Hidden);
        while (walk.hasNext()) {
            walk.next();
            byWalk << walk.fileName();
        }
        QStringList byMask;
        const FileNameMask nameMask(mask);
        for (const QString &name : names) {
            if (nameMask.matches(name))
                byMask << name;
        }
        byWalk.sort();
        byMask.sort();
        QVERIFY2(byWalk == byMask, qPrintable(mask + QLatin1String(": ") + byMask.join(QLatin1Char(','))));
    }
    // Escaped bytes match '*' and '?', one byte each, and no letter.
    const QString name = QFile::decodeName(encoded(QStringLiteral("Док.txt"), "windows-1251"));
    QVERIFY(FileNameMask(QStringLiteral("*.TXT")).matches(name));
    QVERIFY(FileNameMask(QStringLiteral("???.txt")).matches(name));
    QVERIFY(!FileNameMask(QStringLiteral("??.txt")).matches(name));
    QVERIFY(!FileNameMask(QStringLiteral("Док.txt")).matches(name));
}

void TstFileNames::searchFindsEveryName()
{
    makeAllFiles(kBom + utf8Text());
    QVERIFY(testsupport::writeBytes(pathOf("other.csv"), "x"));
    QStringList expected;
    for (const NameCase &name : nameCases())
        expected << m_workDir + QLatin1Char('/') + QFile::decodeName(name.bytes);
    expected.sort(Qt::CaseSensitive);

    RecodeFilesTab recodeTab;
    recodeTab.ui->pathEdit->setText(m_workDir);
    recodeTab.ui->maskEdit->setText(QStringLiteral("*.TXT"));
    recodeTab.ui->findButton->click();
    QCOMPARE(recodeTab.filesModel->stringList(), expected);

    // The remove-BOM tab opens each found file to look for the mark.
    RemoveBomTab bomTab;
    bomTab.ui->pathEdit->setText(m_workDir);
    bomTab.ui->findButton->click();
    QCOMPARE(bomTab.filesModel->stringList(), expected);

    // Every listed path names its file's bytes exactly.
    QSet<QByteArray> listed;
    for (const QString &path : expected)
        listed.insert(QFileInfo(path).fileName().toLocal8Bit());
    QCOMPARE(listed + QSet<QByteArray>{"other.csv"}, rawNames(rawWork()));
}

void TstFileNames::dropListsEveryName_data()
{
    QTest::addColumn<int>("form");
    QTest::newRow("files, percent-encoded bytes") << 0;
    QTest::newRow("files, URLs made by the toolkit") << 1;
    QTest::newRow("the folder") << 2;
}

void TstFileNames::dropListsEveryName()
{
    QFETCH(int, form);
    makeAllFiles(cp866Text());
    QStringList expected;
    QByteArray uriList;
    QList<QUrl> urls;
    for (const NameCase &name : nameCases()) {
        expected << m_workDir + QLatin1Char('/') + QFile::decodeName(name.bytes);
        uriList += fileUri(rawWork() + '/' + name.bytes);
        urls << QUrl::fromLocalFile(expected.last());
    }
    if (form == 2) {
        uriList = fileUri(rawWork());
        expected.sort(Qt::CaseSensitive);
    } else if (form == 1) {
        QMimeData data;
        data.setUrls(urls);
        uriList = data.data(QStringLiteral("text/uri-list"));
    }

    RecodeFilesTab tab;
    tab.ui->maskEdit->setText(QStringLiteral("*.txt"));
    QStringList statuses;
    connect(&tab, &FileListTab::statusUpdated, [&statuses](const QString &status) { statuses << status; });
    dropUriList(tab.ui->filesList, uriList);
    QCOMPARE(tab.filesModel->stringList(), expected);
    QCOMPARE(statuses.last(), QStringLiteral("Добавлено файлов: 6"));
    for (const QString &path : expected)
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(readableFileNames(path)));
}

void TstFileNames::recodeBatchKeepsNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("charset");
    for (const NameCase &name : nameCases())
        QTest::newRow(name.tag) << name.bytes << name.charset;
}

void TstFileNames::recodeBatchKeepsNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, charset);
    const QByteArray raw = rawWork() + '/' + name;
    QVERIFY(rawWrite(raw, cp866Text()));
    QVERIFY(rawWrite(raw + ".bak", "an older backup"));
    QVERIFY(rawSetTime(raw));

    RecodeFilesTab tab;
    tab.ui->pathEdit->setText(m_workDir);
    tab.ui->findButton->click();
    const QString path = pathOf(name);
    QCOMPARE(tab.filesModel->stringList(), QStringList{path});
    tab.ui->fromCharsetCombo->setCurrentText(QStringLiteral("cp866"));
    tab.ui->saveCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
    tab.ui->saveOriginalCheckbox->setChecked(true);
    tab.ui->originExtensionCombo->setCurrentText(QStringLiteral(".bak"));
    const testsupport::BatchRun run = testsupport::runBatch(tab, tab.ui->recodeButton);

    QVERIFY(run.rows.isEmpty());
    QVERIFY(run.boxes.isEmpty());
    QCOMPARE(run.statuses.last(), QStringLiteral("Все файлы успешно перекодированы!"));
    // The file under its own bytes is recoded and keeps its time; the backup beside it replaced
    // the older one; nothing else appeared.
    QCOMPARE(rawRead(raw), utf8Text());
    QVERIFY(rawHasOldTime(raw));
    QCOMPARE(rawRead(raw + ".bak"), cp866Text());
    QCOMPARE(rawNames(rawWork()), (QSet<QByteArray>{name, name + ".bak"}));

    // The log stays UTF-8 and names the file readably.
    const QByteArray log = rawRead(QFile::encodeName(m_logPath));
    QVERIFY2(isValidUtf8(log), log.constData());
    const QString readable = readableFileNames(path);
    QCOMPARE(readable == path, isValidUtf8(name));
    // koi8-r has no "№": the name holds a '?' there.
    const QString sign = charset == QLatin1String("koi8-r") ? QStringLiteral("?") : QStringLiteral("№");
    if (!charset.isEmpty())
        QVERIFY2(
            readable.endsWith(QStringLiteral("Документ ") + sign + QStringLiteral("1.txt [имя в ") + charset + ']'),
            qPrintable(readable));
    QCOMPARE(logMessages(m_logPath),
             QStringList{QStringLiteral("Изменена кодировка с cp866 на utf-8, файл: %1").arg(readable)});
}

void TstFileNames::bomBatchKeepsNames_data()
{
    recodeBatchKeepsNames_data();
}

void TstFileNames::bomBatchKeepsNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, charset);
    const QByteArray raw = rawWork() + '/' + name;
    QVERIFY(rawWrite(raw, kBom + utf8Text()));

    RemoveBomTab tab;
    const QByteArray uri = fileUri(raw);
    dropUriList(tab.ui->filesList, uri);
    QCOMPARE(tab.filesModel->stringList(), QStringList{pathOf(name)});
    const testsupport::BatchRun run = testsupport::runBatch(tab, tab.ui->removeBomButton);

    QVERIFY(run.rows.isEmpty());
    QCOMPARE(run.statuses.last(), QStringLiteral("Все файлы успешно обработаны!"));
    QCOMPARE(rawRead(raw), utf8Text());
    QCOMPARE(rawNames(rawWork()), QSet<QByteArray>{name});
    const QByteArray log = rawRead(QFile::encodeName(m_logPath));
    QVERIFY2(isValidUtf8(log), log.constData());
    const QString expected =
        QStringLiteral("Удаление BOM у файла %1: Метка порядка байтов (BOM) удалена").arg(pathOf(name));
    QCOMPARE(logMessages(m_logPath), QStringList{readableFileNames(expected)});
    // The mark follows the name, before the outcome.
    if (!charset.isEmpty())
        QVERIFY(logMessages(m_logPath).first().endsWith(
            QStringLiteral(" [имя в %1]: Метка порядка байтов (BOM) удалена").arg(charset)));
}

void TstFileNames::bigRewriteKeepsItsCopyBesideTheName()
{
    // Over 64 MiB a rewrite keeps the original in a hidden copy in the file's folder (here a
    // folder named in cp866 too); a write that fails half-way (under a file-size limit) puts
    // the original back from that copy.
    constexpr qint64 kMiB = 1024 * 1024;
    const QByteArray folder = rawWork() + '/' + encoded(QStringLiteral("Архив"), "cp866");
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    const QByteArray name = encoded(QStringLiteral("Большой.txt"), "cp866");
    const QByteArray raw = folder + '/' + name;
    QVERIFY(rawWrite(raw, "start"));
    QCOMPARE(::truncate(raw.constData(), 65 * kMiB - 3), 0);
    const int fd = ::open(raw.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "end", 3), ssize_t(3));
    ::close(fd);

    const QString path = QFile::decodeName(raw);
    const int code = testsupport::runInChild({66 * kMiB, false}, [&]() {
        InPlaceRewrite rewrite(path);
        if (!rewrite.open())
            return 2;
        const QByteArray chunk(int(kMiB), 'x');
        if (!rewrite.write(chunk))
            return 3;
        // The copy is an unnamed file of that folder where the system makes one, a hidden file
        // named after the original elsewhere.
        bool copyBeside = false;
        for (const QByteArray &entry : rawNames(folder))
            copyBeside = copyBeside || entry.startsWith('.' + name + '.');
        for (const QByteArray &entry : rawNames("/proc/self/fd")) {
            char target[4096];
            const ssize_t size = ::readlink(("/proc/self/fd/" + entry).constData(), target, sizeof target);
            const QByteArray linked(target, int(std::max<ssize_t>(size, 0)));
            copyBeside = copyBeside || (linked.startsWith(folder + '/') && linked != raw);
        }
        if (!copyBeside)
            return 4;
        for (int i = 1; i < 80; ++i) {
            if (!rewrite.write(chunk))
                return rewrite.errorString().contains(QStringLiteral("не удалось вернуть")) ? 5 : 0;
        }
        return 6;
    });
    QCOMPARE(code, 0);
    QCOMPARE(rawNames(folder), QSet<QByteArray>{name});
    const QByteArray content = rawRead(raw);
    QCOMPARE(content.size(), int(65 * kMiB));
    QVERIFY(content.startsWith("start") && content.endsWith("end"));
    QCOMPARE(content.count('x'), 0);
}

void TstFileNames::listStatusAndBoxesShowNamesReadably()
{
    makeAllFiles(cp866Text());
    MainWindow window(m_dir->filePath(QStringLiteral("velquin.ini")));
    RecodeFilesTab *tab = window.recodeFilesTab;
    tab->ui->pathEdit->setText(m_workDir);
    tab->ui->findButton->click();
    QCOMPARE(tab->filesModel->rowCount(), nameCases().size());

    // The list draws each path readably, while its model keeps the real path for the batch.
    QAbstractItemDelegate *delegate = tab->ui->filesList->itemDelegate();
    auto *styled = qobject_cast<QStyledItemDelegate *>(delegate);
    QVERIFY(styled);
    int marked = 0;
    for (int row = 0; row < tab->filesModel->rowCount(); ++row) {
        const QString path = tab->filesModel->index(row).data(Qt::DisplayRole).toString();
        QVERIFY(QFileInfo(path).isFile());
        const QString shown = styled->displayText(path, QLocale());
        QCOMPARE(shown, readableFileNames(path));
        if (hasEscapedBytes(path)) {
            QVERIFY2(shown.contains(QStringLiteral(" [имя в ")), qPrintable(shown));
            ++marked;
        } else {
            QCOMPARE(shown, path);
        }
    }
    QCOMPARE(marked, 4);

    // The status bar and a box name a file readably too.
    const QString cp1251Path = pathOf(nameCases().first().bytes);
    emit tab->statusUpdated(QStringLiteral("Перекодировка файла %1").arg(cp1251Path));
    QCOMPARE(window.ui->statusBar->currentMessage(),
             QStringLiteral("Перекодировка файла %1/Документ №1.txt [имя в windows-1251]").arg(m_workDir));
    testsupport::ScriptedDialogs dialogs;
    const QString missing = cp1251Path + QStringLiteral(".gone");
    emit tab->recodeFile(missing, QStringLiteral("cp866"));
    QCOMPARE(dialogs.requests.size(), 1);
    // The mark follows the name, before the sentence goes on.
    QCOMPARE(dialogs.requests.first().text,
             QStringLiteral("Не удалось открыть файл %1/Документ №1.txt.gone [имя в windows-1251]. Ошибка: %2")
                 .arg(m_workDir, testsupport::texts::kOsNoSuchFile));
    QCOMPARE(window.ui->statusBar->currentMessage(), dialogs.requests.first().text);
}

void TstFileNames::doubleClickOpensFile()
{
    makeAllFiles(cp866Text());
    MainWindow window(m_dir->filePath(QStringLiteral("velquin.ini")));
    RecodeFilesTab *tab = window.recodeFilesTab;
    tab->ui->fromCharsetCombo->setCurrentText(QStringLiteral("cp866"));
    QStringList paths;
    for (const NameCase &name : nameCases())
        paths << pathOf(name.bytes);
    // What the text tab shows for the same content under a plain name.
    QVERIFY(testsupport::writeBytes(m_dir->filePath(QStringLiteral("plain.txt")), cp866Text()));
    tab->filesModel->setStringList({m_dir->filePath(QStringLiteral("plain.txt"))});
    emit tab->ui->filesList->doubleClicked(tab->filesModel->index(0));
    const QString shownForPlain = window.recodeTextTab->ui->fromTextEdit->toPlainText();
    QVERIFY(!shownForPlain.isEmpty());

    tab->filesModel->setStringList(paths);
    for (int row = 0; row < paths.size(); ++row) {
        window.ui->tabWidget->setCurrentWidget(tab);
        window.recodeTextTab->setFromText(QString());
        emit tab->ui->filesList->doubleClicked(tab->filesModel->index(row));
        QCOMPARE(window.ui->tabWidget->currentWidget(), window.recodeTextTab);
        QCOMPARE(window.recodeTextTab->ui->fromTextEdit->toPlainText(), shownForPlain);
        QCOMPARE(window.ui->statusBar->currentMessage(),
                 readableFileNames(QStringLiteral("Открыт файл %1 в кодировке cp866").arg(paths.at(row))));
        QCOMPARE(AppGlobals::instance()->lastFilePath, paths.at(row));
    }
}

int main(int argc, char *argv[])
{
    // As in the program's main(): before the application object, which reads the program's path.
    installFileNameCodec();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstFileNames test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filenames.moc"
