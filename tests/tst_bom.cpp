/*
 * Tests for `hasUtf8Bom` and `removeUtf8Bom`. Detection counts only the three mark bytes at offset
 * 0, and each removal call strips exactly one mark. The tests also check the exact result
 * messages, that the file keeps its inode, mode and links, and that a failed removal in a child
 * process leaves every byte as it was. A large file must be moved within bounded peak memory, and
 * a removal made with a `BatchJournal` must be undoable. The helpers build entries in temporary
 * folders and stamp an old modification time, which shows whether a file was rewritten. Folder
 * listings are compared to catch any stray copy left behind.
 */
#include "text/batchjournal.h"
#include "text/bom.h"
#include "text/textlimits.h"
#include "text/undo.h"

#include "testsupport/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// The bytes a marked file starts with; successful removals are expected to shrink the file by
// exactly `kMark.size()`, which is 3.
const QByteArray kMark("\xEF\xBB\xBF");
// Expected `BomRemovalResult::message` texts, compared exactly; `kOpenFailed` and `kWriteFailed`
// are prefixes to which the rows append the system's reason.
const QString kMissing = QStringLiteral("Нет такого файла");
const QString kOpenFailed = QStringLiteral("Не удалось открыть файл для обработки: ");
const QString kNoMark = QStringLiteral("В файле нет метки порядка байтов (BOM)");
const QString kWriteFailed = QStringLiteral("Не удалось записать данные в файл: ");
const QString kRemoved = QStringLiteral("Метка порядка байтов (BOM) удалена");

// A modification time far in the past, with nanoseconds, that no rewrite would give a file.
const timespec kOldTime = {1000000000, 123456789};

// What `makeEntry` puts at the path: a regular file with content, nothing at all, or a directory
// with the file's name.
enum class Entry { File, Missing, Folder };

// The mark followed by bytes whose pattern shows any shift or loss: `size` bytes in all.
QByteArray markedPattern(qint64 size)
{
    // Byte i is (7i + 1) mod 251, so the pattern repeats only every 251 bytes and any shift below
    // that changes bytes: indexes 3, 4 and 5 hold 22, 29 and 36.
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + 1) % 251);
    // The mark overwrites pattern bytes 0 to 2, so after removal the file must begin with 22, the
    // pattern byte at index 3.
    bytes.replace(0, kMark.size(), kMark);
    return bytes;
}

// Returns a zeroed `stat` with `st_ino` 0 when the path can't be stat'ed, so callers check `st_ino
// != 0` to know the file existed.
struct stat statOf(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        info.st_ino = 0;
    return info;
}

bool setOldModificationTime(const QString &path)
{
    // The first entry uses `UTIME_OMIT` to leave the access time alone, and the second sets the
    // modification time to `kOldTime`; flags 0 follows symbolic links.
    const timespec times[2] = {{0, UTIME_OMIT}, kOldTime};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool hasOldModificationTime(const QString &path)
{
    // Both seconds and nanoseconds must match, so any rewrite, which stamps the current time,
    // makes this false.
    const struct stat info = statOf(path);
    return info.st_mtim.tv_sec == kOldTime.tv_sec && info.st_mtim.tv_nsec == kOldTime.tv_nsec;
}

QStringList entriesOf(const QString &folder)
{
    // Hidden and system entries are included so that a dot-named leftover copy shows up, and
    // sorting by name makes the lists comparable with `QCOMPARE`.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Makes the path of `kind` in `folder`; a file gets `content`.
QString makeEntry(const QString &folder, Entry kind, const QByteArray &content)
{
    // For `Entry::Missing` the path is returned without creating anything; an empty return means
    // setup failed and the callers' `QVERIFY` stops the row.
    const QString path = folder + QLatin1String("/entry.txt");
    if (kind == Entry::File && !writeBytes(path, content))
        return QString();
    if (kind == Entry::Folder && !QDir(folder).mkdir(QStringLiteral("entry.txt")))
        return QString();
    return path;
}

}  // namespace

// Lets `Entry` be used as a `QTest` data column and fetched with `QFETCH`.
Q_DECLARE_METATYPE(Entry)

class TestBom : public QObject
{
    Q_OBJECT

private slots:
    void hasUtf8Bom_data();
    void hasUtf8Bom();
    void removeUtf8Bom_data();
    void removeUtf8Bom();
    void removalKeepsFileIdentity_data();
    void removalKeepsFileIdentity();
    void failedRemovalKeepsOriginalBytes_data();
    void failedRemovalKeepsOriginalBytes();
    void bigFileMovedInBoundedMemory();
    void removalRecordedForUndo_data();
    void removalRecordedForUndo();
};

void TestBom::hasUtf8Bom_data()
{
    // Only the exact three bytes at offset 0 count as marked: two bytes, a wrong last byte, a
    // reversed order, a UTF-16 mark or a mark after one byte all give false. A missing path or a
    // directory also gives false rather than an error.
    QTest::addColumn<Entry>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("marked");

    QTest::newRow("empty") << Entry::File << QByteArray() << false;
    QTest::newRow("EF BB") << Entry::File << QByteArray("\xEF\xBB") << false;
    QTest::newRow("EF BB BF") << Entry::File << kMark << true;
    QTest::newRow("EF BB BF EF BB BF") << Entry::File << kMark + kMark << true;
    QTest::newRow("mark and text") << Entry::File << kMark + QByteArray("Текст\n") << true;
    QTest::newRow("EF BB BE") << Entry::File << QByteArray("\xEF\xBB\xBE") << false;
    QTest::newRow("reversed BF BB EF") << Entry::File << QByteArray("\xBF\xBB\xEF") << false;
    QTest::newRow("UTF-16 mark FF FE") << Entry::File << QByteArray("\xFF\xFE\x41\x00", 4) << false;
    QTest::newRow("mark after a byte") << Entry::File << QByteArray(" ") + kMark << false;
    QTest::newRow("missing") << Entry::Missing << QByteArray() << false;
    QTest::newRow("directory") << Entry::Folder << QByteArray() << false;
}

void TestBom::hasUtf8Bom()
{
    QFETCH(Entry, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, marked);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = makeEntry(dir.path(), kind, content);
    QVERIFY(!path.isEmpty());

    // Afterwards the file's bytes must be unchanged and no file may appear at a missing path, so
    // detection only reads.
    QCOMPARE(::hasUtf8Bom(path), marked);
    if (kind == Entry::File)
        QCOMPARE(readBytes(path), content);
    QCOMPARE(QFileInfo::exists(path), kind != Entry::Missing);
}

void TestBom::removeUtf8Bom_data()
{
    QTest::addColumn<Entry>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("remaining");

    const QByteArray text = QStringLiteral("Съешь же ещё этих мягких французских булок\n").toUtf8();
    // NUL, CR LF, 0x1A and a partial mark at the end must pass through verbatim; the explicit
    // length 7 keeps the leading NUL from ending the literal.
    const QByteArray binary("\x00\xFF\r\n\x1A\xEF\xBB", 7);

    // A missing path or a folder fails with `ok` false; a file without the mark succeeds with `ok`
    // true and `kNoMark`, and its bytes stay as they were.
    QTest::newRow("missing") << Entry::Missing << QByteArray() << false << kMissing << QByteArray();
    QTest::newRow("folder") << Entry::Folder << QByteArray() << false << kOpenFailed + QStringLiteral("Это каталог")
                            << QByteArray();
    QTest::newRow("empty") << Entry::File << QByteArray() << true << kNoMark << QByteArray();
    QTest::newRow("EF BB") << Entry::File << QByteArray("\xEF\xBB") << true << kNoMark << QByteArray("\xEF\xBB");
    QTest::newRow("no mark, Cyrillic text") << Entry::File << text << true << kNoMark << text;
    QTest::newRow("UTF-16 mark") << Entry::File << QByteArray("\xFF\xFE\x41\x00", 4) << true << kNoMark
                                 << QByteArray("\xFF\xFE\x41\x00", 4);
    QTest::newRow("mark after a byte") << Entry::File << QByteArray(" ") + kMark << true << kNoMark
                                       << QByteArray(" ") + kMark;
    QTest::newRow("mark only") << Entry::File << kMark << true << kRemoved << QByteArray();
    QTest::newRow("mark and Cyrillic text") << Entry::File << kMark + text << true << kRemoved << text;
    QTest::newRow("mark and binary bytes") << Entry::File << kMark + binary << true << kRemoved << binary;
    // With two marks only the first goes, so `remaining` still starts with a mark.
    QTest::newRow("double mark") << Entry::File << kMark + kMark + text << true << kRemoved << kMark + text;
}

void TestBom::removeUtf8Bom()
{
    QFETCH(Entry, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(QByteArray, remaining);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = makeEntry(dir.path(), kind, content);
    QVERIFY(!path.isEmpty());
    // The old time, set before the call, is how the check further down tells an untouched file
    // from a rewritten one.
    if (kind == Entry::File)
        QVERIFY(setOldModificationTime(path));

    const BomRemovalResult result = ::removeUtf8Bom(path);
    QCOMPARE(result.message, message);
    QCOMPARE(result.ok, ok);

    // A missing path must leave the temporary folder completely empty.
    if (kind == Entry::Missing) {
        QVERIFY(!QFileInfo::exists(path));  // nothing was created in its place
        QCOMPARE(entriesOf(dir.path()), QStringList());
        return;
    }
    // The folder must remain a directory and stay empty, so nothing was created inside it.
    if (kind == Entry::Folder) {
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(entriesOf(path), QStringList());
        return;
    }
    QCOMPARE(readBytes(path), remaining);
    // An unmarked file isn't written at all; a stripped one carries the time of the rewrite.
    QCOMPARE(hasOldModificationTime(path), message == kNoMark);
    // Exactly one entry in the folder proves no temporary or backup file was left beside the
    // result.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("entry.txt")});

    // Only one mark goes per call: a second one is a mark again, and the next call removes it.
    QCOMPARE(::hasUtf8Bom(path), remaining.startsWith(kMark));
    if (remaining.startsWith(kMark)) {
        // For the double-mark row, `remaining` is mark + text; this call must report `kRemoved`
        // and leave just the text.
        const BomRemovalResult second = ::removeUtf8Bom(path);
        QCOMPARE(second.message, kRemoved);
        QVERIFY(second.ok);
        QCOMPARE(readBytes(path), remaining.mid(kMark.size()));
        QVERIFY(!::hasUtf8Bom(path));
    }
}

void TestBom::removalKeepsFileIdentity_data()
{
    QTest::addColumn<QString>("calledPath");
    // Both rows must rewrite data.txt in place; called through the symbolic link, the link itself
    // must survive as a link.
    QTest::newRow("the file itself") << QStringLiteral("data.txt");
    QTest::newRow("a symbolic link to it") << QStringLiteral("symlink.txt");
}

void TestBom::removalKeepsFileIdentity()
{
    QFETCH(QString, calledPath);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("data.txt"));
    const QString hardLink = dir.filePath(QStringLiteral("hardlink.txt"));
    const QString symLink = dir.filePath(QStringLiteral("symlink.txt"));
    const QByteArray text = QStringLiteral("Строка первая\nСтрока вторая\n").toUtf8();
    QVERIFY(writeBytes(file, kMark + text));
    // A distinctive mode and a second hard link are set up so the checks below can see that the
    // mode is kept and the content changes in the same inode.
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(hardLink).constData()), 0);
    // The link target is relative, yet `symLinkTarget` reports it as the absolute path of
    // data.txt, which the check further down compares.
    QVERIFY(QFile::link(QStringLiteral("data.txt"), symLink));
    QVERIFY(setOldModificationTime(file));
    const struct stat before = statOf(file);
    QVERIFY(before.st_ino != 0);

    const BomRemovalResult result = ::removeUtf8Bom(dir.filePath(calledPath));
    QCOMPARE(result.message, kRemoved);
    QVERIFY(result.ok);

    const struct stat after = statOf(file);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_dev, before.st_dev);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    // A link count of 2 means hardlink.txt still shares the inode; replacing the file under a new
    // inode would leave the old bytes behind that name.
    QCOMPARE(after.st_nlink, nlink_t(2));
    // The new size must be exactly three bytes less, for example 3 + text length shrinking to the
    // text length.
    QCOMPARE(qint64(after.st_size), qint64(before.st_size) - 3);
    QVERIFY(!hasOldModificationTime(file));
    QCOMPARE(readBytes(file), text);
    QCOMPARE(readBytes(hardLink), text);
    QVERIFY(QFileInfo(symLink).isSymLink());
    QCOMPARE(QFile::symLinkTarget(symLink), file);
    QCOMPARE(entriesOf(dir.path()),
             (QStringList{QStringLiteral("data.txt"), QStringLiteral("hardlink.txt"), QStringLiteral("symlink.txt")}));
}

void TestBom::failedRemovalKeepsOriginalBytes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("dropPrivileges");
    QTest::addColumn<qint64>("fileSizeLimit");
    QTest::addColumn<QString>("message");

    // The rewrite only shortens the file, so a size limit below the new length makes it fail
    // after the first bytes were overwritten.
    // A file without write permission is left alone by everyone, root included.
    QTest::newRow("read-only file") << qint64(1000) << 0444 << true << qint64(-1)
                                    << kOpenFailed + QStringLiteral("Файл доступен только для чтения");
    // 100000 bytes under a 50000-byte limit: the shortened length, 99997, is still above the
    // limit, so writing fails.
    QTest::newRow("write beyond the size limit")
        << qint64(100000) << 0644 << false << qint64(50000) << kWriteFailed + QStringLiteral("Файл слишком велик");
    // The same failure at 70 MiB under a 35 MiB limit.
    QTest::newRow("70 MiB, write beyond the size limit")
        << qint64(70) * 1024 * 1024 << 0644 << false << qint64(35) * 1024 * 1024
        << kWriteFailed + QStringLiteral("Файл слишком велик");
    // Moved piece by piece, the file's copy next to it can't be made under the limit: the file
    // is left as it was, with the reason.
    QTest::newRow("8 MiB, the copy beyond the size limit")
        << qint64(8) * 1024 * 1024 << 0644 << false << qint64(6) * 1024 * 1024
        << kWriteFailed + QStringLiteral("Файл слишком велик");
}

void TestBom::failedRemovalKeepsOriginalBytes()
{
    QFETCH(qint64, size);
    QFETCH(int, mode);
    QFETCH(bool, dropPrivileges);
    QFETCH(qint64, fileSizeLimit);
    QFETCH(QString, message);

    // Both folders are open to the unprivileged child: it could create a copy next to the file.
    QTemporaryDir dir;
    QTemporaryDir outcomeDir;
    QVERIFY(dir.isValid() && outcomeDir.isValid());
    // Open permissions let the child, even with privileges dropped, write the message file and
    // create files beside data.txt.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(outcomeDir.path()).constData(), 0777), 0);
    const QString path = dir.filePath(QStringLiteral("data.txt"));
    const QString messagePath = outcomeDir.filePath(QStringLiteral("message.txt"));
    const QByteArray content = markedPattern(size);
    QVERIFY(writeBytes(path, content));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    const struct stat before = statOf(path);

    testsupport::ChildOptions options;
    options.dropPrivileges = dropPrivileges;
    options.fileSizeLimit = fileSizeLimit;
    // The child reports through its exit code: 0 is the expected failure, 1 an unexpected success,
    // 2 a failure to write the message. The message goes through a file because the child is a
    // separate process.
    const int code = testsupport::runInChild(options, [&]() {
        const BomRemovalResult result = ::removeUtf8Bom(path);
        if (!writeBytes(messagePath, result.message.toUtf8()))
            return 2;
        return result.ok ? 1 : 0;
    });
    QCOMPARE(code, 0);

    const struct stat after = statOf(path);
    // Inode, mode, size and every byte must match the state before the attempt.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(qint64(after.st_size), size);
    QVERIFY(readBytes(path) == content);  // QCOMPARE would print megabytes on a mismatch
    // Only data.txt may remain, so no partial copy was left behind.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("data.txt")});
    // The system's own reason, and no word of a failed attempt to put the original back.
    QCOMPARE(QString::fromUtf8(readBytes(messagePath)), message);
}

using testsupport::peakMemoryKib;

void TestBom::bigFileMovedInBoundedMemory()
{
    // 48 MiB and an odd tail: moved in pieces, so the peak memory grows by far less than the
    // file, and the file keeps its identity and every byte after the mark.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    const QString link = dir.filePath(QStringLiteral("hardlink.txt"));
    // The extra 12345 bytes make the size not a whole number of MiB, so a final partial piece is
    // exercised too.
    const qint64 size = qint64(48) * 1024 * 1024 + 12345;
    QByteArray content = markedPattern(size);
    QVERIFY(writeBytes(path, content));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
    const struct stat before = statOf(path);

    const int code = testsupport::runInChild({}, [&]() {
        // A negative reading means peak memory can't be measured; the child then returns 1 so the
        // test fails instead of passing silently.
        const qint64 start = peakMemoryKib();
        const BomRemovalResult result = ::removeUtf8Bom(path);
        const qint64 grown = peakMemoryKib() - start;
        if (!result.ok || start < 0)
            return 1;
        // Growth is in KiB, so the limit is 16 MiB, a third of the 48 MiB file.
        return grown < 16 * 1024 ? 0 : 2;
    });
    QCOMPARE(code, 0);

    const struct stat after = statOf(path);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, before.st_nlink);
    QCOMPARE(qint64(after.st_size), size - 3);
    // Reading through the hard link proves the shortened content is in the same inode.
    QVERIFY(readBytes(link) == content.mid(3));  // QCOMPARE would print megabytes on a mismatch
    QCOMPARE(entriesOf(dir.path()), (QStringList{QStringLiteral("big.txt"), QStringLiteral("hardlink.txt")}));
}

void TestBom::removalRecordedForUndo_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("editedAfter");  // the last byte changed after the removal

    // The marked sizes cover the mark alone, which leaves an empty file, 4 KiB, exactly 1 MiB, and
    // 3 MiB plus a 17-byte tail.
    QTest::newRow("no mark: nothing recorded") << qint64(4096) << false << false;
    QTest::newRow("mark only") << qint64(3) << true << false;
    QTest::newRow("4 KiB") << qint64(4096) << true << false;
    QTest::newRow("4 KiB, edited after") << qint64(4096) << true << true;
    QTest::newRow("one piece exactly") << qint64(1024 * 1024) << true << false;
    QTest::newRow("moved in pieces") << qint64(3 * 1024 * 1024 + 17) << true << false;
    QTest::newRow("moved in pieces, edited after") << qint64(3 * 1024 * 1024 + 17) << true << true;
}

// The removal is recorded before the file is written, with what undo needs to give the mark
// back: the file comes back byte for byte, with its times, in the same inode.
void TestBom::removalRecordedForUndo()
{
    QFETCH(qint64, size);
    QFETCH(bool, marked);
    QFETCH(bool, editedAfter);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("data.txt"));
    QByteArray content = markedPattern(size);
    // Replacing the first byte removes the mark but keeps the size, so the no-mark row differs
    // only in that byte.
    if (!marked)
        content[0] = 'x';
    QVERIFY(writeBytes(path, content));
    QVERIFY(setOldModificationTime(path));
    const testsupport::FileState before = testsupport::FileState::of(path);

    const QString journalPath = dir.filePath(QStringLiteral("state/velquin.journal"));
    const QString keptFolder = dir.filePath(QStringLiteral("state/velquin.journal.d"));
    {
        // The journal object goes out of scope before the journal is read back and before undo
        // runs.
        BatchJournal journal(journalPath, keptFolder);
        QVERIFY(journal.start(BatchJournalContents::RemoveMark));
        const BomRemovalResult result = ::removeUtf8Bom(path, &journal);
        QVERIFY(result.ok);
        QCOMPARE(result.message, marked ? kRemoved : kNoMark);
    }
    QVERIFY(readBytes(path) == (marked ? content.mid(3) : content));
    if (editedAfter) {
        QByteArray edited = content.mid(3);
        // Flipping the low bit of the last byte keeps the size the same, so only `writtenHash` can
        // reveal the edit.
        edited[edited.size() - 1] = char(edited.at(edited.size() - 1) ^ 1);
        QVERIFY(writeBytes(path, edited));
    }
    const testsupport::FileState removed = testsupport::FileState::of(path);

    const BatchJournalContents contents = BatchJournal::read(journalPath, keptFolder);
    // A file without the mark gets no journal entry, and undo then reports nothing to undo.
    QCOMPARE(contents.entries.size(), marked ? 1 : 0);
    const UndoReport undone = undoLastBatch(journalPath, keptFolder);
    QCOMPARE(undone.nothingToUndo, !marked);
    if (marked) {
        const JournalEntry &entry = contents.entries.first();
        QCOMPARE(entry.kind, JournalEntry::MarkRemoval);
        QCOMPARE(entry.originalSize, size);
        QCOMPARE(entry.writtenSize, size - 3);
        QCOMPARE(entry.writtenHash, BatchRecorder::contentHash(content.mid(3)));
        // The entry names no kept copy of the original file.
        QVERIFY(entry.keptOriginalPath.isEmpty());
        // An edited file is refused rather than restored, counted in `refused` instead of `done`.
        QCOMPARE(undone.totals.done, editedAfter ? 0 : 1);
        QCOMPARE(undone.totals.refused, editedAfter ? 1 : 0);
    }
    // An edited file is left as the edit made it.
    QVERIFY(testsupport::FileState::of(path) == (editedAfter ? removed : before));
}

// Generates a `main` that runs `TestBom` without creating a GUI application.
QTEST_GUILESS_MAIN(TestBom)

#include "tst_bom.moc"
