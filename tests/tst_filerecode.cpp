// A file of any size recoded in place piece by piece: the same outcome as the whole-content
// recode, the file's identity and times kept, its original bytes back after a failed write, and
// memory that doesn't grow with the file.

#include "testsupport/testsupport.h"
#include "text/oserrors.h"
#include "text/filerecode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

QByteArray encoded(const QString &text, const char *charset)
{
    return QTextCodec::codecForName(charset)->fromUnicode(text);
}

// Russian prose of at least `size` bytes in windows-1251, in lines.
QByteArray russianText(qint64 size)
{
    const QByteArray line =
        encoded(QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. %1\r\n"), "windows-1251");
    QByteArray text;
    text.reserve(int(size + line.size() + 16));
    for (int i = 0; text.size() < size; ++i)
        text += QByteArray(line).replace("%1", QByteArray::number(i));
    return text;
}

struct stat statOf(const QString &path)
{
    struct stat st;
    std::memset(&st, 0, sizeof st);
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

using testsupport::peakMemoryKib;

const qint64 kPiece = kFileRecodePieceBytes;

}  // namespace

Q_DECLARE_METATYPE(FileRecodeResult::Outcome)

class TestFileRecode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameOutcomeAsTheWholeContent_data();
    void sameOutcomeAsTheWholeContent();
    void keepsIdentityAndTimes();
    void failedWriteLeavesTheOriginal_data();
    void failedWriteLeavesTheOriginal();
    void memoryDoesNotGrowWithTheFile();
};

void TestFileRecode::initTestCase()
{
    testsupport::prepareApp();
}

void TestFileRecode::sameOutcomeAsTheWholeContent_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("lookAlikes");

    // Three pieces and 777 bytes more, so the content ends in a fourth, partial piece and every
    // multi-piece row spans piece boundaries.
    const QByteArray big = russianText(3 * kPiece + 777);
    // The same prose in UTF-8, roughly twice as many bytes, since each Cyrillic letter takes one
    // byte in windows-1251 and two in UTF-8.
    const QByteArray bigUtf8 = QTextCodec::codecForName("windows-1251")->toUnicode(big).toUtf8();
    QTest::newRow("small, windows-1251 to utf-8") << big.left(5000) << "windows-1251"
                                                  << "utf-8" << false;
    QTest::newRow("several pieces, windows-1251 to utf-8") << big << "windows-1251"
                                                           << "utf-8" << false;
    QTest::newRow("several pieces, utf-8 to koi8-r") << bigUtf8 << "utf-8"
                                                     << "koi8-r" << false;
    QTest::newRow("several pieces, to utf-8 (BOM)") << big << "windows-1251"
                                                    << "utf-8 (BOM)" << false;
    // A UTF-8 byte order mark in front of the UTF-8 text, so the recoder has to deal with a mark
    // at the very start of the first piece.
    QTest::newRow("several pieces, marked utf-8 to cp866") << QByteArray("\xEF\xBB\xBF") + bigUtf8 << "utf-8"
                                                           << "cp866" << false;
    // Only ASCII bytes, which koi8-r and ISO 8859-5 encode alike; exactly three full pieces with
    // nothing after them.
    QTest::newRow("unchanged: ASCII") << QByteArray(3 * kPiece, 'a') << "koi8-r"
                                      << "ISO 8859-5" << false;
    // The rejected byte sits after the last full piece, so judging the first piece alone would
    // accept the file.
    QTest::newRow("refused: 0x98 in a later piece") << big + "\r\nx\x98"
                                                    << "windows-1251"
                                                    << "utf-8" << false;
    // Puts the lead byte 0xD0 at the last position of the second piece, so the byte after it is
    // only seen in the next piece, and ends the content with 0xFF, which is never valid in UTF-8.
    QTest::newRow("refused: invalid UTF-8 at a piece's end")
        << bigUtf8.left(int(2 * kPiece - 1)) + "\xD0" + bigUtf8.mid(int(2 * kPiece)) + "\xFF"
        << "utf-8"
        << "koi8-r" << false;
    // Both these rows pass lookAlikes true; whatever outcome recodeContent gives for the same
    // bytes is the one expected from the file.
    QTest::newRow("refused: a character koi8-r lacks") << bigUtf8 + QStringLiteral("\n10 €").toUtf8() << "utf-8"
                                                       << "koi8-r" << true;
    QTest::newRow("look-alikes") << bigUtf8 + QStringLiteral("\n«Київ» — 10 €").toUtf8() << "utf-8"
                                 << "koi8-r" << true;
    // A single NUL byte after more than three pieces of otherwise valid text.
    QTest::newRow("refused: NUL in a later piece") << big + QByteArray("\0", 1) << "windows-1251"
                                                   << "utf-8" << false;
    // Four bytes starting with the UTF-16 little-endian byte order mark, shorter than one piece.
    QTest::newRow("refused: UTF-16") << QByteArray("\xFF\xFE\x1F\x04", 4) << "windows-1251"
                                     << "utf-8" << false;
}

void TestFileRecode::sameOutcomeAsTheWholeContent()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, lookAlikes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(path, content));

    // The whole-content recode is the reference: every reported field of the in-place recode, the
    // counts included, must equal it.
    const ContentRecodeResult expected = recodeContent(content, from, to, lookAlikes);
    const FileRecodeResult result = recodeFileInPlace(path, from, to, lookAlikes);
    QCOMPARE(result.reason, expected.reason);
    QCOMPARE(int(result.outcome), int(expected.outcome));
    QCOMPARE(result.invalid.count, expected.invalid.count);
    QCOMPARE(result.unmappable.count, expected.unmappable.count);
    QCOMPARE(result.lookAlikes, expected.lookAlikes);
    // The file holds the new bytes only when the reference outcome is Changed; for every other
    // outcome its original bytes must remain.
    const QByteArray now = readBytes(path);
    // QCOMPARE would print megabytes on a mismatch.
    QVERIFY(now == (expected.outcome == ContentRecodeResult::Changed ? expected.bytes : content));
    // No temporary or backup file may be left next to the recoded one, whatever the outcome.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("a.txt")});
}

void TestFileRecode::keepsIdentityAndTimes()
{
    // Big enough for the original to be kept in a copy next to the file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("data.txt"));
    // A second name for the same inode; it sees the new text only if that inode is rewritten
    // rather than replaced.
    const QString hardLink = dir.filePath(QStringLiteral("hardlink.txt"));
    const QString symLink = dir.filePath(QStringLiteral("symlink.txt"));
    const QByteArray content = russianText(2 * kPiece + 5);
    QVERIFY(writeBytes(path, content));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(hardLink).constData()), 0);
    QVERIFY(QFile::link(path, symLink));
    // Access and modification times with a nonzero nanosecond part, so that restoring them at
    // whole-second precision would show in the comparisons below.
    const struct timespec times[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const struct stat before = statOf(path);

    // Through the symbolic link: its target is rewritten, the link stays a link.
    const FileRecodeResult result =
        recodeFileInPlace(symLink, QStringLiteral("windows-1251"), QStringLiteral("utf-8"), false);
    QVERIFY2(result.outcome == FileRecodeResult::Changed, qPrintable(result.reason));
    const struct stat after = statOf(path);
    // Same inode and link count as before: the file was rewritten in place, not replaced by a new
    // file under the same name.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, before.st_nlink);
    QCOMPARE(after.st_mode, before.st_mode);
    // The modification time stays the one set above, down to nanoseconds, although the content
    // changed.
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(QFile::symLinkTarget(symLink), path);
    // Read through the hard link, which proves that the inode behind all three names now holds the
    // UTF-8 text.
    QVERIFY(readBytes(hardLink) == QTextCodec::codecForName("windows-1251")->toUnicode(content).toUtf8());
    QCOMPARE(entriesOf(dir.path()),
             (QStringList{QStringLiteral("data.txt"), QStringLiteral("hardlink.txt"), QStringLiteral("symlink.txt")}));
}

void TestFileRecode::failedWriteLeavesTheOriginal_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("fileSizeLimit");

    // windows-1251 to utf-8 nearly doubles the file: a limit between the two sizes lets the
    // original be kept and the first pieces be written, then the next write fails.
    QTest::newRow("kept in memory") << qint64(300000) << qint64(400000);
    QTest::newRow("kept in a copy") << 3 * kPiece << 4 * kPiece;
    // Under a limit below the file's size even the copy can't be made: nothing is written.
    QTest::newRow("no room for the copy") << 3 * kPiece << 2 * kPiece;
}

void TestFileRecode::failedWriteLeavesTheOriginal()
{
    QFETCH(qint64, size);
    QFETCH(qint64, fileSizeLimit);
    QTemporaryDir dir;
    // A separate folder for the child's report, so that the checked folder can hold only the
    // recoded file.
    QTemporaryDir outcomeDir;
    QVERIFY(dir.isValid() && outcomeDir.isValid());
    const QString path = dir.filePath(QStringLiteral("data.txt"));
    const QString reasonPath = outcomeDir.filePath(QStringLiteral("reason.txt"));
    const QByteArray content = russianText(size);
    QVERIFY(writeBytes(path, content));
    const struct timespec times[2] = {{1000000000, 5}, {1000000000, 5}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const struct stat before = statOf(path);

    // The limit is applied in the child process only; writes past it fail there with EFBIG, and
    // the reported reason must be the Russian text for that error.
    testsupport::ChildOptions options;
    options.fileSizeLimit = fileSizeLimit;
    // Exit codes: 0 means Failed as expected, 1 another outcome, 2 the reason could not be saved.
    // The reason travels back through a file, since the child process shares no memory with the
    // test.
    const int code = testsupport::runInChild(options, [&]() {
        const FileRecodeResult result =
            recodeFileInPlace(path, QStringLiteral("windows-1251"), QStringLiteral("utf-8"), false);
        if (!writeBytes(reasonPath, result.reason.toUtf8()))
            return 2;
        return result.outcome == FileRecodeResult::Failed ? 0 : 1;
    });
    QCOMPARE(code, 0);
    QCOMPARE(QString::fromUtf8(readBytes(reasonPath)), russianSystemError(EFBIG));
    const struct stat after = statOf(path);
    // Same inode, size and nanosecond part of the modification time: the file was neither replaced
    // nor left truncated or grown.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QVERIFY(readBytes(path) == content);
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("data.txt")});
}

void TestFileRecode::memoryDoesNotGrowWithTheFile()
{
    // 64 MiB recoded to twice its size: the peak memory grows by a few pieces, not the file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    {
        // One piece-sized block written 64 times, so the file is 64 pieces long.
        const QByteArray block = russianText(kPiece);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 64; ++i)
            QCOMPARE(file.write(block), qint64(block.size()));
    }
    const qint64 size = QFileInfo(path).size();
    // The recode runs in a child process with default options, and its peak memory is read there
    // before and after the call.
    const int code = testsupport::runInChild({}, [&]() {
        const qint64 start = peakMemoryKib();
        const FileRecodeResult result =
            recodeFileInPlace(path, QStringLiteral("windows-1251"), QStringLiteral("utf-8"), false);
        const qint64 grown = peakMemoryKib() - start;
        // A negative start means the peak could not be read; that fails the test instead of
        // passing on a meaningless difference.
        if (result.outcome != FileRecodeResult::Changed || start < 0)
            return 1;
        // The peak is in KiB, so 16 * 1024 allows at most 16 MiB of growth for a file that ends up
        // well over twice that size.
        return grown < 16 * 1024 ? 0 : 2;
    });
    QCOMPARE(code, 0);
    // More than 1.5 times the old size: the recoded text really replaced the windows-1251 bytes.
    QVERIFY(QFileInfo(path).size() > size * 3 / 2);
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("big.txt")});
}

QTEST_GUILESS_MAIN(TestFileRecode)
#include "tst_filerecode.moc"
