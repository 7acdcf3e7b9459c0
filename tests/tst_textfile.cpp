// The charset catalogue and the whole-file text services: what reaches the disk byte for byte,
// what comes back, and that a failed rewrite never costs the file its old content or identity.

#include "testsupport/testsupport.h"
#include "text/appglobals.h"
#include "text/charsetcodec.h"
#include "text/inplacerewrite.h"
#include "text/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every Russian letter but the capitals И and Ш, plus digits and punctuation that all five
// charsets carry.
const QString kRussian = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
                                        "ЁЖ В ТУМАНЕ: АБВГДЕЗЙКЛМНОПРСТУФХЦЧЩЪЫЬЭЮЯ 0123456789!\n");

// The prefix that writes under "utf-8 (BOM)" must start with, and that readFileWithBom puts in
// front of the UTF-8 text it reads.
const QByteArray kBom("\xEF\xBB\xBF");

// Places where the services' conversion pieces meet: a multiple of any power-of-two piece size
// up to 512 Ki characters for writing and 1 MiB for reading.
constexpr int kWriteChunkChars = 512 * 1024;
// readChunkBoundary builds files whose first kReadChunkBytes bytes hold the filler, so that the
// sequence under test sits where the reader's first 1 MiB piece ends.
constexpr int kReadChunkBytes = 1024 * 1024;
// Used by the 65 MiB row of failedWriteKeepsOriginal, so that the side copy is large enough to be
// made in several pieces.
constexpr qint64 kMiB = 1024 * 1024;

// Turns a save choice into a name codecForCharset is given everywhere else in these tests: "utf-8
// (BOM)" becomes "utf-8", because the mark is only a way of saving; every other name passes
// through unchanged.
QString baseCharset(const QString &saveCharset)
{
    return saveCharset == QLatin1String("utf-8 (BOM)") ? QStringLiteral("utf-8") : saveCharset;
}

// Filler whose byte i is 'A' + (7i + i/4096) % 26. For example, i = 1 gives 'H', and i = 4096
// gives (28672 + 1) % 26 = 21, which is 'V'. The i/4096 term shifts the sequence every 4096 bytes,
// so blocks put back at the wrong offset would not compare equal. The size is narrowed to int,
// which is enough for the largest caller at 65 MiB.
QByteArray patternBytes(qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char('A' + (i * 7 + i / 4096) % 26);
    return bytes;
}

// Zeroed first, so that a failed lstat gives all-zero fields instead of stack garbage; lstat's own
// result is not checked, and the comparisons that follow would catch such a failure. lstat
// describes a symbolic link itself rather than what it points to.
struct stat statOf(const QString &path)
{
    struct stat st;
    std::memset(&st, 0, sizeof st);
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Lists hidden dot-files too, since side copies are named ".big.txt…". The list is sorted by name
// and leaves out "." and "..", so a test can demand an exact list of what is left in its folder.
QStringList entriesOf(const QString &dirPath)
{
    return QDir(dirPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Exit codes of the children that write under a file-size limit.
enum WriteOutcome { FailedWithDeviceError = 0, ReportedSuccess = 10, NoErrorText = 11, WrongErrorText = 12 };

}  // namespace

// Every test runs in a fresh temporary folder made by init and deleted by cleanup, so entriesOf
// sees only the files that test made.
class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void catalogueLists();
    void catalogueNamesGiveStandardTables_data();
    void catalogueNamesGiveStandardTables();

    void writeAndReadBack_data();
    void writeAndReadBack();
    void emptyText_data();
    void emptyText();
    void lineEndsInTextMode();
    void overwritingLongerFileLeavesNoOldBytes();
    void unknownCharsetTouchesNothing();
    void writeWhoseOpenFailsCreatesNothing();
    void readOnlyFileIsNotWritten();

    void readMissingFile();
    void readEmptyFileAndTimes();
    void readFileWithBom();
    void readKeepsCrLf_data();
    void readKeepsCrLf();

    void failedWriteKeepsOriginal_data();
    void failedWriteKeepsOriginal();
    void bigFileRestoredWithoutSideCopy();
    void killedRewriteLeavesTheOriginalBeside();
    void failedWriteThroughDanglingLink();

    void rewriteKeepsFileIdentity();
    void rewriteThroughSymlink();

    void writeChunkBoundary_data();
    void writeChunkBoundary();
    void readChunkBoundary_data();
    void readChunkBoundary();

    void cp866ControlCodes();
    void utf8OfEveryBmpCharacter_data();
    void utf8OfEveryBmpCharacter();

private:
    // Joins a name onto the current test's folder; it is only meaningful between init and cleanup,
    // while m_dir is set.
    QString filePath(const QString &name) const { return m_dir->filePath(name); }

    // Replaced for each test by init and released by cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs once before all tests; catalogueLists calls prepareApp a second time to show that the
// catalogue lists are not filled again.
void TestTextFile::initTestCase()
{
    testsupport::prepareApp();
}

void TestTextFile::init()
{
    // Assigning the new folder releases the previous one, if cleanup has not already done so.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTextFile::cleanup()
{
    // A test run by an ordinary user may have closed the folder to themselves.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Deleting the folder and its content needs the owner's write permission, which is why it is
    // given back first.
    m_dir.reset();
}

// The three catalogue lists share the same five names in the same order; only the save list has
// one more entry.
void TestTextFile::catalogueLists()
{
    const QStringList five = {QStringLiteral("windows-1251"), QStringLiteral("koi8-r"), QStringLiteral("cp866"),
                              QStringLiteral("ISO 8859-5"), QStringLiteral("utf-8")};
    const AppGlobals *globals = AppGlobals::instance();
    QCOMPARE(globals->fromCharsets, five);
    QCOMPARE(globals->toCharsets, five);
    // The byte-order-mark variant exists only for saving and comes after the five.
    QCOMPARE(globals->saveCharsets, five + QStringList{QStringLiteral("utf-8 (BOM)")});

    // Preparing the process again must not fill the lists twice.
    testsupport::prepareApp();
    // Unchanged size and content show that the second call did not append the names again.
    QCOMPARE(globals->fromCharsets, five);
    QCOMPARE(globals->saveCharsets.size(), 6);
}

void TestTextFile::catalogueNamesGiveStandardTables_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("bytes");

    // "АЯаяЁё" in each charset, as iconv encodes it.
    QTest::newRow("windows-1251") << "windows-1251" << QByteArray::fromHex("c0dfe0ffa8b8");
    QTest::newRow("koi8-r") << "koi8-r" << QByteArray::fromHex("e1f1c1d1b3a3");
    QTest::newRow("cp866") << "cp866" << QByteArray::fromHex("809fa0eff0f1");
    QTest::newRow("ISO 8859-5") << "ISO 8859-5" << QByteArray::fromHex("b0cfd0efa1f1");
    QTest::newRow("utf-8") << "utf-8" << QByteArray::fromHex("d090d0afd0b0d18fd081d191");
}

// Writes in binary mode and compares the file byte for byte with the expected table, then checks
// that reading the bytes back gives the same six letters.
void TestTextFile::catalogueNamesGiveStandardTables()
{
    QFETCH(QString, charset);
    QFETCH(QByteArray, bytes);
    const QString letters = QStringLiteral("АЯаяЁё");

    const QString path = filePath(QStringLiteral("letters.txt"));
    QVERIFY(writeTextFile(path, letters, charset, false).ok);
    QCOMPARE(testsupport::readBytes(path), bytes);

    const TextFileReadResult read = readTextFile(path, charset);
    QVERIFY(read.ok);
    QCOMPARE(read.text, letters);
}

// One row per save charset in each line-ending mode: six names times two, twelve rows.
void TestTextFile::writeAndReadBack_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<bool>("textMode");

    for (const QString &charset : AppGlobals::instance()->saveCharsets) {
        QTest::addRow("%s, binary", qPrintable(charset)) << charset << false;
        QTest::addRow("%s, text mode", qPrintable(charset)) << charset << true;
    }
}

// The expected bytes come from the same codec the services name, so the test checks framing and
// line ends rather than the codec's own table.
void TestTextFile::writeAndReadBack()
{
    QFETCH(QString, charset);
    QFETCH(bool, textMode);
    const QString path = filePath(QStringLiteral("russian.txt"));
    const bool withBom = charset == QLatin1String("utf-8 (BOM)");

    const TextFileWriteResult written = writeTextFile(path, kRussian, charset, textMode);
    QVERIFY2(written.ok, qPrintable(written.errorString));
    QVERIFY(written.errorString.isEmpty());

    // codecForCharset is given the plain name; the mark is added separately below.
    QByteArray encoded = codecForCharset(baseCharset(charset))->fromUnicode(kRussian);
#ifdef Q_OS_WIN
    if (textMode)
        encoded.replace("\n", "\r\n");
#endif
    const QByteArray bytes = testsupport::readBytes(path);
    // Only the "utf-8 (BOM)" row may start with the mark, and it must be followed by exactly the
    // encoded text.
    QCOMPARE(bytes, withBom ? kBom + encoded : encoded);
    QCOMPARE(bytes.startsWith(kBom), withBom);

    // The mark does not show up in read.text, as readFileWithBom also checks, so the text compares
    // equal to kRussian.
    const TextFileReadResult read = readTextFile(path, baseCharset(charset));
    QVERIFY(read.ok);
    QVERIFY(read.errorString.isEmpty());
    // With Windows text mode, the file holds CRLF and reading keeps the CR, so the expected text
    // carries "\r\n" too.
    QString expected = kRussian;
#ifdef Q_OS_WIN
    if (textMode)
        expected.replace(QLatin1String("\n"), QLatin1String("\r\n"));
#endif
    QCOMPARE(read.text, expected);
}

// Empty text gives an empty file, except for the mark variant, which still writes the three-byte
// mark.
void TestTextFile::emptyText_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("bytes");

    for (const QString &charset : AppGlobals::instance()->saveCharsets) {
        QTest::newRow(qPrintable(charset))
            << charset << (charset == QLatin1String("utf-8 (BOM)") ? kBom : QByteArray());
    }
}

void TestTextFile::emptyText()
{
    QFETCH(QString, charset);
    QFETCH(QByteArray, bytes);

    // Once into a new file, once over a file that had content.
    const QString fresh = filePath(QStringLiteral("fresh.txt"));
    // Even empty text must create the file; text mode is used here, and binary mode below, so both
    // modes are covered with no content.
    QVERIFY(writeTextFile(fresh, QString(), charset, true).ok);
    QVERIFY(QFileInfo::exists(fresh));
    QCOMPARE(testsupport::readBytes(fresh), bytes);

    const QString used = filePath(QStringLiteral("used.txt"));
    QVERIFY(testsupport::writeBytes(used, "old content\n"));
    // The 12 old bytes must be gone entirely: the file ends up holding only the expected bytes.
    QVERIFY(writeTextFile(used, QString(), charset, false).ok);
    QCOMPARE(testsupport::readBytes(used), bytes);
}

void TestTextFile::lineEndsInTextMode()
{
    const QString path = filePath(QStringLiteral("lines.txt"));
    // Binary mode writes the newline as it is on every platform.
    QVERIFY(writeTextFile(path, QStringLiteral("a\nb"), QStringLiteral("windows-1251"), false).ok);
    QCOMPARE(testsupport::readBytes(path), QByteArray("a\nb"));

    QVERIFY(writeTextFile(path, QStringLiteral("a\nb"), QStringLiteral("windows-1251"), true).ok);
#ifdef Q_OS_WIN
    QCOMPARE(testsupport::readBytes(path), QByteArray("a\r\nb"));
#else
    QCOMPARE(testsupport::readBytes(path), QByteArray("a\nb"));
#endif
}

// A rewrite must truncate: 100000 bytes of filler are replaced by seven koi8-r letters.
void TestTextFile::overwritingLongerFileLeavesNoOldBytes()
{
    const QString path = filePath(QStringLiteral("long.txt"));
    QVERIFY(testsupport::writeBytes(path, patternBytes(100000)));

    const QString shortText = QStringLiteral("коротко");
    QVERIFY(writeTextFile(path, shortText, QStringLiteral("koi8-r"), false).ok);
    QCOMPARE(testsupport::readBytes(path), codecForCharset(QStringLiteral("koi8-r"))->fromUnicode(shortText));
    // koi8-r takes one byte per letter, so the size must be exactly 7; a rewrite that left the old
    // tail in place would fail this even if the first bytes matched.
    QCOMPARE(QFileInfo(path).size(), qint64(shortText.size()));
}

// An unknown name fails both services with a message, before anything is written; the reader also
// returns no text.
void TestTextFile::unknownCharsetTouchesNothing()
{
    const QString path = filePath(QStringLiteral("keep.txt"));
    QVERIFY(testsupport::writeBytes(path, "keep me"));

    const TextFileWriteResult written =
        writeTextFile(path, QStringLiteral("x"), QStringLiteral("no-such-charset"), false);
    QVERIFY(!written.ok);
    QVERIFY(!written.errorString.isEmpty());
    QCOMPARE(testsupport::readBytes(path), QByteArray("keep me"));

    const TextFileReadResult read = readTextFile(path, QStringLiteral("no-such-charset"));
    QVERIFY(!read.ok);
    QVERIFY(!read.errorString.isEmpty());
    QVERIFY(read.text.isEmpty());
}

// Opening fails because the parent folder is missing; the write must neither create that folder
// nor report success.
void TestTextFile::writeWhoseOpenFailsCreatesNothing()
{
    const QString missingFolder = filePath(QStringLiteral("no-such-folder"));
    const TextFileWriteResult written =
        writeTextFile(missingFolder + QLatin1String("/a.txt"), kRussian, QStringLiteral("utf-8"), true);
    QVERIFY(!written.ok);
    QVERIFY(!written.errorString.isEmpty());
    QVERIFY(!QFileInfo::exists(missingFolder));
}

// The writer runs with dropped privileges, cannot write the read-only file, and cannot create
// entries in the folder either, so there is no way round the failure.
void TestTextFile::readOnlyFileIsNotWritten()
{
    const QString path = filePath(QStringLiteral("readonly.txt"));
    QVERIFY(testsupport::writeBytes(path, "original"));
    // Root writes as the unprivileged user, whom the folder is closed to; a user closes it to
    // themselves.
    const QFile::Permissions open =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(m_dir->path(), testsupport::runningAsRoot() ? open : open & ~QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther));

    testsupport::ChildOptions options;
    options.dropPrivileges = true;
    // The lambda returns 0 only for a failure that carries a message; 1 means a reported success,
    // and 2 a failure with no text.
    const int code = testsupport::runInChild(options, [path]() {
        const TextFileWriteResult result = writeTextFile(path, QStringLiteral("new"), QStringLiteral("utf-8"), false);
        return result.ok ? 1 : result.errorString.isEmpty() ? 2 : 0;
    });
    QCOMPARE(code, 0);
    // The failed attempt must leave the original eight bytes.
    QCOMPARE(testsupport::readBytes(path), QByteArray("original"));
}

// A missing file gives no text, a message, and null times.
void TestTextFile::readMissingFile()
{
    const TextFileReadResult read = readTextFile(filePath(QStringLiteral("missing.txt")), QStringLiteral("utf-8"));
    QVERIFY(!read.ok);
    QVERIFY(!read.errorString.isEmpty());
    QVERIFY(read.text.isEmpty());
    QVERIFY(read.created.isNull());
    QVERIFY(read.lastModified.isNull());
}

void TestTextFile::readEmptyFileAndTimes()
{
    const QString path = filePath(QStringLiteral("empty.txt"));
    QVERIFY(testsupport::writeBytes(path, QByteArray()));
    // Taken before reading; the reader must report the same modification time.
    const QDateTime modified = QFileInfo(path).lastModified();

    const TextFileReadResult read = readTextFile(path, QStringLiteral("cp866"));
    QVERIFY(read.ok);
    QVERIFY(read.errorString.isEmpty());
    QVERIFY(read.text.isEmpty());
    QCOMPARE(read.lastModified, modified);
}

// The mark is dropped only when reading as UTF-8. Any other charset decodes its three bytes as
// ordinary characters.
void TestTextFile::readFileWithBom()
{
    const QString path = filePath(QStringLiteral("bom.txt"));
    QVERIFY(testsupport::writeBytes(path, kBom + QStringLiteral("пример").toUtf8()));

    const TextFileReadResult utf8 = readTextFile(path, QStringLiteral("utf-8"));
    QVERIFY(utf8.ok);
    QCOMPARE(utf8.text, QStringLiteral("пример"));

    const TextFileReadResult cp1251 = readTextFile(path, QStringLiteral("windows-1251"));
    QVERIFY(cp1251.ok);
    QCOMPARE(cp1251.text.left(3), QString::fromUtf16(u"\u043F\u00BB\u0457"));
    // One character per byte in windows-1251: 3 for the mark plus 12 for the six two-byte letters,
    // 15 in all.
    QCOMPARE(cp1251.text.size(), 3 + QStringLiteral("пример").toUtf8().size());
}

// One row per read charset, five in all, since the mark variant is not a read choice.
void TestTextFile::readKeepsCrLf_data()
{
    QTest::addColumn<QString>("charset");
    for (const QString &charset : AppGlobals::instance()->fromCharsets)
        QTest::newRow(qPrintable(charset)) << charset;
}

// Reading must not turn CRLF into LF, including the empty line made by the doubled "\r\n".
void TestTextFile::readKeepsCrLf()
{
    QFETCH(QString, charset);
    const QString path = filePath(QStringLiteral("crlf.txt"));
    const QString text = QStringLiteral("первая\r\nвторая\r\n\r\n");
    QVERIFY(testsupport::writeBytes(path, codecForCharset(charset)->fromUnicode(text)));

    const TextFileReadResult read = readTextFile(path, charset);
    QVERIFY(read.ok);
    QCOMPARE(read.text, text);
}

void TestTextFile::failedWriteKeepsOriginal_data()
{
    // Sizes are in bytes; newChars counts characters.
    QTest::addColumn<qint64>("originalSize");  // -1: no file before the write
    QTest::addColumn<qint64>("newChars");
    QTest::addColumn<qint64>("sizeLimit");
    QTest::addColumn<qint64>("keepInMemoryLimit");  // beyond it the original goes to a side copy

    // Rows that are not about side copies keep the services' default limit.
    const qint64 inMemory = InPlaceRewrite::kDefaultKeepInMemoryBytes;
    // Original 1000 bytes; new text 200 KiB against a 64 KiB limit, so the first piece already
    // fails.
    QTest::newRow("small file grows past the limit in one piece")
        << qint64(1000) << qint64(200 * 1024) << qint64(64 * 1024) << inMemory;
    // The first 512 Ki ASCII characters fill the 524288-byte limit exactly; the failure comes only
    // with the second piece.
    QTest::newRow("limit reached exactly at a piece's end")
        << qint64(4096) << qint64(kWriteChunkChars + 1000) << qint64(kWriteChunkChars) << inMemory;
    // The original of 100 KiB is already larger than the 64 KiB limit, so putting it back must not
    // depend on growing the file.
    QTest::newRow("file already beyond the limit")
        << qint64(100 * 1024) << qint64(200 * 1024) << qint64(64 * 1024) << inMemory;
    // -1: no file exists before the write, so a failure must take away the file it created.
    QTest::newRow("new file past the limit") << qint64(-1) << qint64(200 * 1024) << qint64(64 * 1024) << inMemory;
    // The 65 KiB original is above the 64 KiB keep-in-memory limit, so it goes to a side copy. The
    // 66 KiB size limit still lets that copy be written, and the 67 KiB text passes it.
    QTest::newRow("file kept in a side copy")
        << qint64(65 * 1024) << qint64(67 * 1024) << qint64(66 * 1024) << qint64(64 * 1024);
    // Real size: the side copy is made in several pieces, and the default limit is what counts.
    QTest::newRow("file over 64 MiB kept in a side copy")
        << qint64(65 * kMiB) << qint64(67 * kMiB) << qint64(66 * kMiB) << inMemory;
}

void TestTextFile::failedWriteKeepsOriginal()
{
    QFETCH(qint64, originalSize);
    QFETCH(qint64, newChars);
    QFETCH(qint64, sizeLimit);
    QFETCH(qint64, keepInMemoryLimit);

    const QString path = filePath(QStringLiteral("target.txt"));
    const QByteArray original = originalSize >= 0 ? patternBytes(originalSize) : QByteArray();
    if (originalSize >= 0)
        QVERIFY(testsupport::writeBytes(path, original));
    // 'z' is ASCII, so newChars characters are newChars UTF-8 bytes; this is how the rows compare
    // text with byte limits.
    const QString text(int(newChars), QLatin1Char('z'));

    testsupport::ChildOptions options;
    options.fileSizeLimit = sizeLimit;
    const int code = testsupport::runInChild(options, [&]() {
        // Set inside the lambda, so that the write under test sees the row's limit.
        InPlaceRewrite::setKeepInMemoryLimit(keepInMemoryLimit);
        const TextFileWriteResult result = writeTextFile(path, text, QStringLiteral("utf-8"), false);
        if (result.ok)
            return int(ReportedSuccess);
        if (result.errorString.isEmpty())
            return int(NoErrorText);
        // The device's own reason: the file grew past what the process may write.
        if (!result.errorString.contains(QStringLiteral("Файл слишком велик")))
            return int(WrongErrorText);
        return int(FailedWithDeviceError);
    });
    // Any other outcome is named by the WriteOutcome code the lambda returns.
    QCOMPARE(code, int(FailedWithDeviceError));

    if (originalSize >= 0) {
        const QByteArray after = testsupport::readBytes(path);
        // Lengths are compared first so that a failure reports them; QVERIFY then avoids printing
        // megabytes of content.
        QCOMPARE(after.size(), original.size());
        QVERIFY(after == original);
        // No side copy is left behind.
        QCOMPARE(entriesOf(m_dir->path()), QStringList{QStringLiteral("target.txt")});
    } else {
        // Nothing may remain in the folder, not even an empty file.
        QCOMPARE(entriesOf(m_dir->path()), QStringList());
    }
}

void TestTextFile::bigFileRestoredWithoutSideCopy()
{
    // A folder the writer may not create files in: the side copy can't be made, so the original
    // is kept in memory instead, and still comes back whole.
    const QString path = filePath(QStringLiteral("big.txt"));
    const QByteArray original = patternBytes(65 * 1024);
    QVERIFY(testsupport::writeBytes(path, original));
    // Root writes as the unprivileged user, whom the folder is closed to; a user closes it to
    // themselves.
    const QFile::Permissions open =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(m_dir->path(), testsupport::runningAsRoot() ? open : open & ~QFile::WriteOwner));
    // The file stays writable by everyone, so the dropped-privilege writer can rewrite it in place
    // while being unable to create a side copy in the folder.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    // 67 KiB passes the 66 KiB limit set below, so the write fails after overwriting the file.
    const QString text(67 * 1024, QLatin1Char('z'));

    testsupport::ChildOptions options;
    options.fileSizeLimit = 66 * 1024;
    options.dropPrivileges = true;
    const int code = testsupport::runInChild(options, [&]() {
        // The 65 KiB original is over this limit, so a side copy would be wanted, yet it cannot be
        // created.
        InPlaceRewrite::setKeepInMemoryLimit(64 * 1024);  // more than that would go to a side copy
        const TextFileWriteResult result = writeTextFile(path, text, QStringLiteral("utf-8"), false);
        return result.ok ? int(ReportedSuccess) : result.errorString.isEmpty() ? int(NoErrorText) : 0;
    });
    // The folder is opened again as soon as the child is done, before the checks.
    QVERIFY(QFile::setPermissions(m_dir->path(), open));
    QCOMPARE(code, 0);
    QVERIFY(testsupport::readBytes(path) == original);
    QCOMPARE(entriesOf(m_dir->path()), QStringList{QStringLiteral("big.txt")});
}

// A program killed in the middle of rewriting a file too big to keep in memory leaves the
// original's copy beside it, under a name, whole.
void TestTextFile::killedRewriteLeavesTheOriginalBeside()
{
    const QString path = filePath(QStringLiteral("big.txt"));
    const QByteArray original = patternBytes(300 * 1024);
    QVERIFY(testsupport::writeBytes(path, original));
    // Drives InPlaceRewrite directly: a 64 KiB threshold against a 300 KiB original forces the
    // side copy, which keepOriginalNow makes before any new byte is written.
    const int code = testsupport::runInChild(testsupport::ChildOptions(), [&]() {
        InPlaceRewrite rewrite(path);
        rewrite.keepOriginalInCopyAbove(64 * 1024);
        if (!rewrite.openExisting() || !rewrite.keepOriginalNow())
            return 1;
        // 150 KiB of 'x' overwrite the start of the file, so it differs from the original when the
        // child dies.
        const QByteArray half(int(original.size() / 2), 'x');
        if (!rewrite.write(half))
            return 2;
        std::raise(SIGKILL);  // no destructor runs, nothing is put back
        return 3;
    });
    // The child must end by the signal, not by returning 3: 128 + SIGKILL is how a child killed
    // this way is reported here.
    QCOMPARE(code, 128 + SIGKILL);
    // The file itself was changed, so only the side copy can still hold the original.
    QVERIFY(testsupport::readBytes(path) != original);
    const QStringList entries = entriesOf(m_dir->path());
    QCOMPARE(entries.size(), 2);
    QVERIFY2(entries.contains(QStringLiteral("big.txt")), qPrintable(entries.join(QLatin1Char(' '))));
    // The entry that is not big.txt is the side copy.
    const QString copy = entries.at(entries.at(0) == QLatin1String("big.txt") ? 1 : 0);
    // The copy is a hidden name built from the file's own name, so it sits beside it in the same
    // folder.
    QVERIFY2(copy.startsWith(QLatin1String(".big.txt.")), qPrintable(copy));
    QVERIFY(testsupport::readBytes(filePath(copy)) == original);
}

void TestTextFile::failedWriteThroughDanglingLink()
{
    // The write makes the link's target; failing, it takes that file away again, not the link.
    const QString target = filePath(QStringLiteral("target.txt"));
    const QString link = filePath(QStringLiteral("link.txt"));
    // A symbolic link to a target that does not exist yet.
    QVERIFY(QFile::link(target, link));
    const QString text(200 * 1024, QLatin1Char('z'));

    testsupport::ChildOptions options;
    options.fileSizeLimit = 64 * 1024;
    const int code = testsupport::runInChild(options, [&]() {
        // 200 KiB of text passes the 64 KiB limit; the lambda returns 0 for any failure.
        return writeTextFile(link, text, QStringLiteral("utf-8"), false).ok ? int(ReportedSuccess) : 0;
    });
    QCOMPARE(code, 0);
    // The link must still be a link, and the target the write created must be removed again.
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(entriesOf(m_dir->path()), QStringList{QStringLiteral("link.txt")});
}

// A rewrite must change the existing file's bytes, not put a new file in its place.
void TestTextFile::rewriteKeepsFileIdentity()
{
    const QString path = filePath(QStringLiteral("file.txt"));
    const QString link = filePath(QStringLiteral("hardlink.txt"));
    QVERIFY(testsupport::writeBytes(path, patternBytes(5000)));
    // A hard link shares the inode; if the file were replaced by a new one, hardlink.txt would
    // keep the old bytes and st_nlink would drop.
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    // An unusual mode makes it visible if the rewrite resets permissions.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    // Root gives the file away, so that the rewrite must keep a stranger's ownership.
    const uid_t owner = testsupport::runningAsRoot() ? testsupport::kUnprivilegedId : ::geteuid();
    const gid_t group = testsupport::runningAsRoot() ? testsupport::kUnprivilegedId : ::getegid();
    QCOMPARE(::chown(QFile::encodeName(path).constData(), owner, group), 0);
    const struct stat before = statOf(path);

    QVERIFY(writeTextFile(path, kRussian, QStringLiteral("cp866"), false).ok);

    const struct stat after = statOf(path);
    // Same inode on the same device: the very same file was written.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_dev, before.st_dev);
    // The link count is unchanged, so the hard link still points at this inode.
    QCOMPARE(after.st_nlink, before.st_nlink);
    QCOMPARE(after.st_uid, owner);
    QCOMPARE(after.st_gid, group);
    // Only the permission bits are compared; st_mode also holds the file type.
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    const QByteArray expected = codecForCharset(QStringLiteral("cp866"))->fromUnicode(kRussian);
    QCOMPARE(testsupport::readBytes(path), expected);
    // Reading through the hard link shows the new content.
    QCOMPARE(testsupport::readBytes(link), expected);
}

// Writing through a symbolic link must rewrite its target in place and leave the link a link.
void TestTextFile::rewriteThroughSymlink()
{
    const QString target = filePath(QStringLiteral("target.txt"));
    const QString link = filePath(QStringLiteral("link.txt"));
    QVERIFY(testsupport::writeBytes(target, "old old old old"));
    QVERIFY(QFile::link(target, link));
    const ino_t targetInode = statOf(target).st_ino;

    QVERIFY(writeTextFile(link, kRussian, QStringLiteral("utf-8 (BOM)"), true).ok);

    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    // The target keeps its inode, so the link was followed and not replaced by a regular file.
    QCOMPARE(statOf(target).st_ino, targetInode);
    // With the mark variant, the target holds the mark followed by UTF-8.
    QCOMPARE(testsupport::readBytes(target), kBom + kRussian.toUtf8());
}

// Each charset gets three rows around the end of the first 512 Ki write piece. At kWriteChunkChars
// - 2, the pair fills the last two units of the first piece. At - 1, the high unit ends the first
// piece and the low unit starts the second. At kWriteChunkChars, the pair opens the second piece.
void TestTextFile::writeChunkBoundary_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<int>("pairAt");  // index of the high surrogate

    for (const char *charset : {"utf-8", "windows-1251", "cp866"}) {
        QTest::addRow("%s, pair ends the first piece", charset) << QString::fromLatin1(charset) << kWriteChunkChars - 2;
        QTest::addRow("%s, pair straddles the pieces", charset) << QString::fromLatin1(charset) << kWriteChunkChars - 1;
        QTest::addRow("%s, pair starts the second piece", charset) << QString::fromLatin1(charset) << kWriteChunkChars;
    }
}

// For the single-byte charsets the emoji has no byte, so what counts is that it comes out just as
// when the whole text is converted at once.
void TestTextFile::writeChunkBoundary()
{
    QFETCH(QString, charset);
    QFETCH(int, pairAt);

    QString text;
    // kRussian holds no surrogates, so truncating anywhere leaves the pair exactly at pairAt.
    while (text.size() < pairAt)
        text += kRussian;
    text.truncate(pairAt);
    text += QString::fromUtf16(u"\U0001F600");  // one character, two UTF-16 units
    // Two more copies make the second piece non-empty past the pair, which the size check
    // confirms.
    text += kRussian;
    text += kRussian;
    QVERIFY(text.size() > kWriteChunkChars + 2);
    QVERIFY(text.at(pairAt).isHighSurrogate());

    const QString path = filePath(QStringLiteral("chunks.txt"));
    QVERIFY(writeTextFile(path, text, charset, false).ok);
    // QVERIFY rather than QCOMPARE, so that a mismatch does not print a megabyte.
    QVERIFY(testsupport::readBytes(path) == codecForCharset(charset)->fromUnicode(text));
}

void TestTextFile::readChunkBoundary_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<int>("before");  // bytes of the sequence that fall into the first piece
    QTest::addColumn<QByteArray>("middle");
    QTest::addColumn<QByteArray>("tail");  // what follows, up to the end of the file

    const QByteArray tail = QStringLiteral("конец\n").toUtf8();
    QTest::newRow("two-byte letter split") << "utf-8" << 1 << QByteArray("\xD0\x96") << tail;
    QTest::newRow("three bytes split 1+2") << "utf-8" << 1 << QByteArray("\xE2\x82\xAC") << tail;
    QTest::newRow("three bytes split 2+1") << "utf-8" << 2 << QByteArray("\xE2\x82\xAC") << tail;
    QTest::newRow("four bytes split 1+3") << "utf-8" << 1 << QByteArray("\xF0\x9F\x98\x80") << tail;
    QTest::newRow("four bytes split 2+2") << "utf-8" << 2 << QByteArray("\xF0\x9F\x98\x80") << tail;
    QTest::newRow("four bytes split 3+1") << "utf-8" << 3 << QByteArray("\xF0\x9F\x98\x80") << tail;
    QTest::newRow("truncated sequence, then ASCII") << "utf-8" << 2
                                                    << QByteArray("\xE2\x82"
                                                                  "A")
                                                    << tail;
    QTest::newRow("lead byte, then a letter") << "utf-8" << 1 << QByteArray("\xD0\xD0\x96") << tail;
    QTest::newRow("stray continuation bytes") << "utf-8" << 1 << QByteArray("\x80\x80\xBF") << tail;
    QTest::newRow("overlong slash") << "utf-8" << 1 << QByteArray("\xC0\xAF") << tail;
    QTest::newRow("encoded surrogate") << "utf-8" << 2 << QByteArray("\xED\xA0\x80") << tail;
    QTest::newRow("invalid lead byte") << "utf-8" << 1 << QByteArray("\xFF\xFE") << tail;
    QTest::newRow("no-break mark starts the second piece") << "utf-8" << 0 << kBom << tail;
    QTest::newRow("no-break mark split") << "utf-8" << 1 << kBom << tail;
    QTest::newRow("truncated sequence ends the file") << "utf-8" << 1 << QByteArray("\xE2\x82") << QByteArray();
    QTest::newRow("truncated sequence ends the first piece and the file")
        << "utf-8" << 2 << QByteArray("\xF0\x9F") << QByteArray();
    QTest::newRow("ASCII, then a truncated sequence at the very end")
        << "utf-8" << 0 << QByteArray("abc") << QByteArray("\xF0\x9F\x98");
    QTest::newRow("cp866 control codes") << "cp866" << 2 << QByteArray("\x1A\x1C\x7F\x80") << QByteArray("\xAF\xE0");
    QTest::newRow("windows-1251 undefined byte") << "windows-1251" << 1 << QByteArray("\x98\xC0") << QByteArray("\xFF");
}

void TestTextFile::readChunkBoundary()
{
    QFETCH(QString, charset);
    QFETCH(int, before);
    QFETCH(QByteArray, middle);
    QFETCH(QByteArray, tail);

    // The prefix plus filler is exactly kReadChunkBytes - before bytes. With before = 2 and a
    // three-byte sequence, two bytes end the first piece, at 1048574 and 1048575, and the third is
    // byte 1048576.
    QByteArray bytes = QStringLiteral("Начало: ").toUtf8();
    while (bytes.size() < kReadChunkBytes - before)
        bytes += "0123456789abcdef";
    bytes.truncate(kReadChunkBytes - before);
    bytes += middle;
    bytes += tail;

    const QString path = filePath(QStringLiteral("big-read.txt"));
    QVERIFY(testsupport::writeBytes(path, bytes));
    const TextFileReadResult read = readTextFile(path, charset);
    QVERIFY(read.ok);
    // The reference converts the whole file in one call; reading in pieces must give the same
    // characters, including any replacements for broken sequences.
    const QString expected = codecForCharset(charset)->toUnicode(bytes);
    // The size and the last 40 characters give a readable failure, since a split sequence shows up
    // near the end; the full comparison follows.
    QCOMPARE(read.text.size(), expected.size());
    QCOMPARE(read.text.right(40), expected.right(40));
    QVERIFY(read.text == expected);
}

// The three codes must decode to the same code points and encode back to the same bytes.
void TestTextFile::cp866ControlCodes()
{
    QTextCodec *codec = codecForCharset(QStringLiteral("cp866"));
    QVERIFY(codec);
    const QByteArray controls("\x1A\x1C\x7F", 3);
    const QString standard = QString::fromUtf16(u"\u001A\u001C\u007F");
    QCOMPARE(codec->toUnicode(controls), standard);
    QCOMPARE(codec->fromUnicode(standard), controls);

    // The whole lower half is ASCII, and every byte comes back as itself.
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString decoded = codec->toUnicode(all);
    // One character per byte, so nothing is dropped or merged.
    QCOMPARE(decoded.size(), 256);
    for (int i = 0; i < 128; ++i)
        QCOMPARE(decoded.at(i).unicode(), ushort(i));
    QCOMPARE(decoded.at(0x80), QChar(0x0410));
    QCOMPARE(decoded.at(0xF0), QChar(0x0401));
    // Encoding the 256 decoded characters must give back exactly the 256 bytes.
    QCOMPARE(codec->fromUnicode(decoded), all);

    // The same through the file services, as a DOS text ending in its end-of-file byte.
    const QString path = filePath(QStringLiteral("dos.txt"));
    const QByteArray dosText = QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2\r\n\x1A", 9);
    QVERIFY(testsupport::writeBytes(path, dosText));
    const TextFileReadResult read = readTextFile(path, QStringLiteral("cp866"));
    QVERIFY(read.ok);
    // The final 0x1A is kept as a character; reading does not stop at it.
    QCOMPARE(read.text, QStringLiteral("Привет\r\n") + QChar(0x1A));
    QVERIFY(writeTextFile(path, read.text, QStringLiteral("cp866"), false).ok);
    // Writing the text read back in binary mode gives the same nine bytes.
    QCOMPARE(testsupport::readBytes(path), dosText);
}

// The moc include supplies the meta-object code for the Q_OBJECT class declared in this file; the
// definitions after it are members declared above.
QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"

void TestTextFile::utf8OfEveryBmpCharacter_data()
{
    QTest::addColumn<bool>("withSurrogates");
    QTest::newRow("every character outside the surrogates") << false;
    // Unpaired surrogates in the middle: the piece then goes through the codec's own handling.
    QTest::newRow("with unpaired surrogates") << true;
}

// 65536 code units minus the 2048 surrogates give 63488 characters. The second row adds the eight
// surrogates D800, D900 … DF00, each unpaired because non-surrogates lie between them.
void TestTextFile::utf8OfEveryBmpCharacter()
{
    QFETCH(bool, withSurrogates);
    QString text;
    for (uint c = 0; c <= 0xFFFF; ++c) {
        if (c < 0xD800 || c >= 0xE000 || (withSurrogates && c % 256 == 0))
            text += QChar(ushort(c));
    }
    const QString path = filePath(QStringLiteral("bmp.txt"));
    QVERIFY(writeTextFile(path, text, QStringLiteral("utf-8"), false).ok);
    // The expected bytes come from the codec converting the whole text at once.
    QCOMPARE(testsupport::readBytes(path), codecForCharset(QStringLiteral("utf-8"))->fromUnicode(text));
}
