// The journal of the last batch and undo: every change comes back byte for byte with its times,
// from the journal on disk alone; what can't be undone safely is left with its reason.

#include "testsupport/testsupport.h"
#include "text/activitylog.h"
#include "text/batchjournal.h"
#include "text/conversion.h"
#include "text/filetimes.h"
#include "text/recodebatch.h"
#include "text/renamebatch.h"
#include "text/singlebytetables.h"
#include "text/textfile.h"
#include "text/undo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testsupport::FileState;

// Registers both Kind enums with the meta-type system so they can serve as data-table columns and
// be read back with QFETCH; the data functions below use each of them as a column.
Q_DECLARE_METATYPE(FileOutcome::Kind)
Q_DECLARE_METATYPE(JournalEntry::Kind)

namespace {

// The prefix every marked UTF-8 case puts before its text. Mark removal writes
// original.mid(kMark.size()), so the length of this prefix decides where the kept text starts.
const QByteArray kMark("\xEF\xBB\xBF");
// A modification time the file surely didn't have: 2001-09-09 01:46:40.123456789 UTC.
constexpr qint64 kOtherTimeNsecs = 1000000000123456789LL;

// Copies a literal's bytes unchanged, with no QString conversion in between. "«Ёлка»\n" therefore
// reaches the batches as the 13 bytes the source file holds, and keptOriginalsBounded relies on
// that count.
QByteArray utf8(const char *text)
{
    return QByteArray(text);
}

// Sets the file's modification time, as anything touching the file after the batch would.
void touch(const QString &path, qint64 nsecs)
{
    // Only the modification time is filled in and flagged exact; every other field keeps its
    // default. The result of restoreFileTimes is not checked here, so later FileState comparisons
    // are what catch a time that didn't stick.
    FileTimes times;
    times.hasExactModified = true;
    times.lastModifiedNsecs = nsecs;
    restoreFileTimes(path, times);
}

}  // namespace

// Each test function and data row gets a fresh temporary directory, with the journal, kept folder
// and log under its state/ subfolder. A journal written through one BatchJournal object can then
// be read back by BatchJournal::read or undoLastBatch alone, as a restarted program would.
class TestBatchJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rewriteUndoneAfterRestart_data();
    void rewriteUndoneAfterRestart();
    void fileNotAsWritten_data();
    void fileNotAsWritten();
    void keptOriginalsBounded();
    void renames_data();
    void renames();
    void stoppedUndoFinishesLater();
    void newBatchReplacesTheJournal();
    void lineCutByACrashIsNoEntry();
    void awkwardNamesReadBack_data();
    void awkwardNamesReadBack();
    void engineBatchesUndone_data();
    void engineBatchesUndone();
    void everyExactRecodeUndoneWithoutKeptBytes_data();
    void everyExactRecodeUndoneWithoutKeptBytes();

private:
    QString filePath(const QString &name) const { return m_dir->filePath(name); }
    // The journal and its kept folder always travel as a pair: read, hasBatchToUndo and
    // undoLastBatch all take these same two paths.
    QString journalPath() const { return m_dir->filePath(QStringLiteral("state/velquin.journal")); }
    QString keptFolder() const { return m_dir->filePath(QStringLiteral("state/velquin.journal.d")); }
    QString logPath() const { return m_dir->filePath(QStringLiteral("state/velquin.log")); }
    std::unique_ptr<BatchJournal> newJournal(BatchJournalContents::Kind kind);
    // What a batch does to one file: reads it, records the change, writes it in place keeping its
    // times. Returns what it wrote.
    QByteArray rewrite(BatchJournal &journal, const QString &path, const QByteArray &written, const QString &from,
                       const QString &to, bool write = true);
    // Undoes from the journal and kept folder on disk, with no BatchJournal object in memory.
    // Tests pass an observer only to watch progress or to stop the undo.
    UndoReport undo(const BatchObserver &observer = BatchObserver())
    {
        return undoLastBatch(journalPath(), keptFolder(), observer);
    }

    // Held by pointer so init can make a new directory and cleanup can delete it for every case.
    // No journal or kept file survives from the previous row.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestBatchJournal::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The log goes under the same temporary directory. rewriteUndoneAfterRestart reads it back to
    // find the undone path.
    testsupport::prepareApp(logPath());
}

void TestBatchJournal::cleanup()
{
    m_dir.reset();
}

// A failed start is only warned about, not failed on. Callers that care check isStarted or
// errorString themselves.
std::unique_ptr<BatchJournal> TestBatchJournal::newJournal(BatchJournalContents::Kind kind)
{
    auto journal = std::make_unique<BatchJournal>(journalPath(), keptFolder());
    if (!journal->start(kind))
        qWarning("%s", qPrintable(journal->errorString()));
    return journal;
}

// Returns an empty array on a read or write failure, so callers either compare the result with
// written or test isEmpty. With write false, the journal holds an entry for a change the disk
// never got.
QByteArray TestBatchJournal::rewrite(BatchJournal &journal, const QString &path, const QByteArray &written,
                                     const QString &from, const QString &to, bool write)
{
    const FileContentReadResult read = readFileContent(path);
    if (!read.ok)
        return QByteArray();
    // The entry is recorded before the file is replaced, with the bytes and times as read. A crash
    // between the two steps leaves an entry for a file still holding its original. The "never
    // written" rows of fileNotAsWritten show undo then reports it Unchanged.
    journal.recordRewrite(path, read.bytes, written, from, to, read.times);
    // The original bytes and times go along with the new bytes, so the write keeps the file's
    // times.
    if (write && !replaceFileContent(path, written, read.bytes, read.times).ok)
        return QByteArray();
    return written;
}

void TestBatchJournal::awkwardNamesReadBack_data()
{
    // Names are kept as raw bytes so the row that isn't valid UTF-8 reaches the disk unchanged
    // through QFile::decodeName.
    QTest::addColumn<QByteArray>("name");  // as bytes on disk
    QTest::newRow("quote and backslash") << QByteArray("say \"hi\" \\ there.txt");
    QTest::newRow("control characters") << QByteArray("tab\there\nline\x01\x1f.txt");
    QTest::newRow("Cyrillic and an emoji") << QStringLiteral("письмо 😀.txt").toUtf8();
    QTest::newRow("not UTF-8") << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2 \xff.txt");
}

// Every entry is one line of JSON that names its file exactly, whatever characters the name holds.
void TestBatchJournal::awkwardNamesReadBack()
{
    QFETCH(QByteArray, name);
    const QString path = m_dir->path() + QLatin1Char('/') + QFile::decodeName(name);
    // Proves the name survives the round trip through decodeName and encodeName. If it didn't, the
    // test would fail here rather than in the journal.
    QCOMPARE(QFile::encodeName(path), QFile::encodeName(m_dir->path()) + '/' + name);
    // Starting with kMark means the mark-removal rewrite below writes just "text".
    const QByteArray original = kMark + QByteArray("text");
    QVERIFY(testsupport::writeBytes(path, original));
    {
        // The journal lives only inside this block, so it is destroyed before anything is read
        // back, as when the program closes.
        std::unique_ptr<BatchJournal> journal = newJournal(BatchJournalContents::RemoveMark);
        QVERIFY(journal->isStarted());
        QCOMPARE(
            rewrite(*journal, path, original.mid(kMark.size()), QStringLiteral("utf-8 (BOM)"), QStringLiteral("utf-8")),
            QByteArray("text"));
        QVERIFY2(journal->errorString().isEmpty(), qPrintable(journal->errorString()));
    }
    const QByteArray journalText = testsupport::readBytes(journalPath());
    QCOMPARE(journalText.count('\n'), 2);  // the header and the entry
    const BatchJournalContents contents = BatchJournal::read(journalPath(), keptFolder());
    QCOMPARE(contents.entries.size(), 1);
    // Compared as the encoded bytes the file system sees, which is what the entry has to name.
    QCOMPARE(QFile::encodeName(contents.entries.first().path), QFile::encodeName(path));
    QCOMPARE(contents.entries.first().writtenHash, BatchRecorder::contentHash("text"));
    // value(0) rather than first(), so an empty outcome list fails the comparison with a default
    // outcome instead of reading out of range.
    QCOMPARE(undo().outcomes.value(0).kind, FileOutcome::Done);
    QCOMPARE(testsupport::readBytes(path), original);
}

void TestBatchJournal::rewriteUndoneAfterRestart_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("lookAlikes");
    QTest::addColumn<JournalEntry::Kind>("kind");
    // True only for the look-alike row, the only one that may leave a copy of the original in the
    // kept folder.
    QTest::addColumn<bool>("kept");  // the original's bytes had to be kept whole

    // Mixing \r\n and \n line ends checks that undo puts line ends back byte for byte, not just
    // the text.
    const QString text = QStringLiteral("Съешь же ещё этих мягких французских булок,\r\nда выпей чаю.\n");
    QTest::newRow("koi8-r to utf-8") << testsupport::encoded(text, "koi8-r") << "koi8-r"
                                     << "utf-8" << false << JournalEntry::Rewrite << false;
    QTest::newRow("utf-8 to cp866") << text.toUtf8() << "utf-8"
                                    << "cp866" << false << JournalEntry::Rewrite << false;
    QTest::newRow("windows-1251 to marked utf-8") << testsupport::encoded(text, "windows-1251") << "windows-1251"
                                                  << "utf-8 (BOM)" << false << JournalEntry::Rewrite << false;
    // The original carries the mark while from is plain utf-8. Undo must bring back the mark's
    // bytes along with the text.
    QTest::newRow("marked utf-8 to ISO 8859-5, the mark comes back")
        << kMark + text.toUtf8() << "utf-8"
        << "ISO 8859-5" << false << JournalEntry::Rewrite << false;
    QTest::newRow("look-alikes: bytes kept") << utf8("«Ёлка» — 5 € №1\n") << "utf-8"
                                             << "cp866" << true << JournalEntry::Rewrite << true;
    QTest::newRow("mark removed") << kMark + text.toUtf8() << "utf-8 (BOM)"
                                  << "utf-8" << false << JournalEntry::MarkRemoval << false;
    // The bytes after the mark are KOI8-R, not UTF-8. Because mark removal here is plain slicing,
    // the row shows that the journal and undo accept such bytes.
    QTest::newRow("mark removed before bytes that are not utf-8")
        << kMark + testsupport::encoded(text, "koi8-r") << "utf-8 (BOM)"
        << "utf-8" << false << JournalEntry::MarkRemoval << false;
}

void TestBatchJournal::rewriteUndoneAfterRestart()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, lookAlikes);
    QFETCH(JournalEntry::Kind, kind);
    QFETCH(bool, kept);

    const QString path = filePath(QStringLiteral("письмо.txt"));
    QVERIFY(testsupport::writeBytes(path, original));
    // The odd time is set before the snapshot. A restore that kept only seconds, or left the time
    // of the write, would make the final FileState comparison fail.
    touch(path, kOtherTimeNsecs);
    const FileState before = FileState::of(path);

    QByteArray written;
    // Mark removal is done by hand by slicing off the mark. Only rewrites go through
    // recodeContent, which must report Changed and use look-alikes exactly when the row asks for
    // them.
    if (kind == JournalEntry::MarkRemoval) {
        written = original.mid(kMark.size());
    } else {
        const ContentRecodeResult recoded = recodeContent(original, from, to, lookAlikes);
        QVERIFY2(recoded.outcome == ContentRecodeResult::Changed, qPrintable(recoded.reason));
        QCOMPARE(recoded.lookAlikes > 0, lookAlikes);
        written = recoded.bytes;
    }
    {
        std::unique_ptr<BatchJournal> journal = newJournal(BatchJournalContents::Recode);
        QVERIFY(journal->isStarted());
        // covers is asked before recording, with the same four values that are then recorded.
        // Every row here is expected to be coverable, look-alikes included.
        QVERIFY(journal->covers(original, written, from, to));
        QCOMPARE(rewrite(*journal, path, written, from, to), written);
        QVERIFY2(journal->errorString().isEmpty(), qPrintable(journal->errorString()));
    }
    QCOMPARE(testsupport::readBytes(path), written);

    // The program restarts: only the files on disk are left.
    const BatchJournalContents contents = BatchJournal::read(journalPath(), keptFolder());
    // Everything below comes from the reader alone. The entry must carry what undo needs: the
    // identity, the sizes and hashes of both versions, and the times from before the batch.
    QCOMPARE(contents.kind, BatchJournalContents::Recode);
    QCOMPARE(contents.entries.size(), 1);
    const JournalEntry &entry = contents.entries.first();
    QCOMPARE(entry.kind, kind);
    QCOMPARE(entry.path, path);
    // The identity read now must match the recorded one, because the content was replaced in
    // place. Two empty identities would also compare equal, hence the check that follows.
    QCOMPARE(entry.identity, BatchJournal::fileIdentity(path));
    QVERIFY(!entry.identity.isEmpty());
    QCOMPARE(entry.originalSize, qint64(original.size()));
    QCOMPARE(entry.originalHash, BatchRecorder::contentHash(original));
    QCOMPARE(entry.writtenSize, qint64(written.size()));
    QCOMPARE(entry.writtenHash, BatchRecorder::contentHash(written));
    // The recorded time is the one read before writing, which is the value set by touch above.
    QCOMPARE(entry.times.lastModifiedNsecs, kOtherTimeNsecs);
    QVERIFY(entry.covered);
    // keptOriginalPath is non-empty exactly when the row expects the original's bytes to be kept.
    QCOMPARE(!entry.keptOriginalPath.isEmpty(), kept);
    if (kept)
        QCOMPARE(testsupport::readBytes(entry.keptOriginalPath), original);
    else
        QVERIFY(!QFileInfo::exists(keptFolder()) || QDir(keptFolder()).isEmpty());
    // Only a Rewrite entry is checked for its target charset; mark removal rows skip this.
    if (kind == JournalEntry::Rewrite)
        QCOMPARE(entry.toCharset, to);

    // Before the undo there must be a batch to undo; after it there must not.
    QVERIFY(hasBatchToUndo(journalPath(), keptFolder()));
    const UndoReport report = undo();
    QVERIFY(!report.nothingToUndo);
    QCOMPARE(report.undoneKind, BatchJournalContents::Recode);
    QCOMPARE(report.outcomes.size(), 1);
    QCOMPARE(report.outcomes.first().kind, FileOutcome::Done);
    QCOMPARE(report.totals.done, 1);
    // Byte for byte, the same inode, the same modification time to the nanosecond.
    QVERIFY(FileState::of(path) == before);
    const QStringList log = testsupport::logMessages(logPath());
    // At least three lines are required before indexing log.size() - 2. A short log then fails
    // with its contents printed instead of being read out of range.
    QVERIFY2(log.size() >= 3, qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY(log.at(log.size() - 2).contains(path));

    // The undo took the journal's place: a second one has nothing to do, and leaves the file.
    QVERIFY(!QFileInfo::exists(keptFolder()));
    // Undo has removed both the kept folder and the journal's claim to a batch.
    QVERIFY(!hasBatchToUndo(journalPath(), keptFolder()));
    const UndoReport again = undo();
    QVERIFY(again.nothingToUndo);
    QCOMPARE(again.summary, QStringLiteral("Нечего отменять"));
    QVERIFY(again.outcomes.isEmpty());
    QVERIFY(FileState::of(path) == before);
}

// Four aftermaths for each kind of batch, eight rows in all. Only a file that was never written
// comes out Unchanged with no reason; every other row is Refused.
void TestBatchJournal::fileNotAsWritten_data()
{
    QTest::addColumn<bool>("markRemoval");
    QTest::addColumn<QString>("after");  // what became of the file after the batch
    QTest::addColumn<FileOutcome::Kind>("outcome");
    QTest::addColumn<QString>("reason");

    for (bool markRemoval : {false, true}) {
        const char *batch = markRemoval ? "mark removal: " : "recode: ";
        // Row names are built as bytes because newRow takes a const char*. The prefix keeps the
        // names of the two kinds apart.
        QTest::newRow(QByteArray(batch).append("edited after the batch").constData())
            << markRemoval << "appended" << FileOutcome::Refused << "файл изменён после операции";
        QTest::newRow(QByteArray(batch).append("same size, other bytes").constData())
            << markRemoval << "flipped" << FileOutcome::Refused << "файл изменён после операции";
        QTest::newRow(QByteArray(batch).append("never written").constData())
            << markRemoval << "unwritten" << FileOutcome::Unchanged << "";
        QTest::newRow(QByteArray(batch).append("removed").constData())
            << markRemoval << "removed" << FileOutcome::Refused << "файла больше нет";
    }
}

// Each row records an entry for a.txt, then alters the file as the after column says. Undo must
// report the row's outcome and leave the file exactly as it found it.
void TestBatchJournal::fileNotAsWritten()
{
    QFETCH(bool, markRemoval);
    QFETCH(QString, after);
    QFETCH(FileOutcome::Kind, outcome);
    QFETCH(QString, reason);

    const QString text = QStringLiteral("Привет, мир\n");
    const QByteArray original = markRemoval ? kMark + text.toUtf8() : testsupport::encoded(text, "windows-1251");
    const QString from = markRemoval ? QStringLiteral("utf-8 (BOM)") : QStringLiteral("windows-1251");
    const QString to = QStringLiteral("utf-8");
    const QString path = filePath(QStringLiteral("a.txt"));
    QVERIFY(testsupport::writeBytes(path, original));
    {
        // A Recode journal is used for both kinds; only the original bytes and the from charset
        // differ between the rows.
        std::unique_ptr<BatchJournal> journal = newJournal(BatchJournalContents::Recode);
        // For "unwritten" the entry is recorded but the file keeps its original bytes. rewrite
        // still returns written in that case, so isEmpty fails only on a real read or write error.
        QVERIFY(!rewrite(*journal, path, text.toUtf8(), from, to, after != QLatin1String("unwritten")).isEmpty());
    }
    QByteArray changed = testsupport::readBytes(path);
    if (after == QLatin1String("appended")) {
        changed += "!";
    } else if (after == QLatin1String("flipped")) {
        // Changes the byte before the final newline, so the size stays equal and only the content
        // hash can tell that the file changed.
        changed[changed.size() - 2] = 'X';
    } else if (after == QLatin1String("removed")) {
        QVERIFY(QFile::remove(path));
    }
    // Only the two edited cases write the file back. "removed" has no file left, and "unwritten"
    // keeps its original.
    if (after == QLatin1String("appended") || after == QLatin1String("flipped"))
        QVERIFY(testsupport::writeBytes(path, changed));
    // The snapshot is taken after the change, so the final check is that undo touched nothing, not
    // that it restored anything.
    const FileState before = FileState::of(path);

    const UndoReport report = undo();
    QCOMPARE(report.outcomes.size(), 1);
    const FileOutcome &result = report.outcomes.first();
    QCOMPARE(result.kind, outcome);
    QCOMPARE(result.reason, reason);
    QCOMPARE(result.path, path);
    // The log line always names the path, and it names the reason whenever there is one.
    QVERIFY(result.logLine.contains(path));
    if (!reason.isEmpty())
        QVERIFY(result.logLine.contains(reason));
    // Whatever it is, the file is left exactly as it was.
    QVERIFY(FileState::of(path) == before);
}

void TestBatchJournal::keptOriginalsBounded()
{
    // Look-alikes need the original kept; exact recodes never do, whatever their size.
    const QByteArray lookAlike = utf8("«Ёлка»\n");  // 13 bytes
    // This text has no look-alike characters and is far longer than 20 bytes. It shows that an
    // exact recode is covered without using either bound.
    const QByteArray exact = QStringLiteral("Ёлка, длинная строка без похожих замен\n").toUtf8();
    const QString names[] = {QStringLiteral("1.txt"), QStringLiteral("2.txt"), QStringLiteral("3.txt"),
                             QStringLiteral("4.txt")};
    // 4.txt is 13 + 14 = 27 bytes ("длиннее" is seven two-byte letters), over 20 on its own.
    const QByteArray originals[] = {lookAlike, lookAlike, exact, lookAlike + "длиннее"};
    // Per file 20 bytes, for the batch 20 too: the first look-alike fits, the second passes the
    // batch's bound, the exact one needs nothing kept, the last is too big by itself.
    const bool covered[] = {true, false, true, false};
    // Kept as hex text so that a failed comparison prints readable bytes.
    QStringList written;
    {
        std::unique_ptr<BatchJournal> journal = newJournal(BatchJournalContents::Recode);
        // With both bounds at 20: 1.txt keeps 13 bytes; 2.txt would bring the batch to 26, over
        // 20; 3.txt keeps nothing; 4.txt needs 27 by itself.
        journal->setKeptBounds(20, 20);
        for (int i = 0; i < 4; ++i) {
            const QString path = filePath(names[i]);
            QVERIFY(testsupport::writeBytes(path, originals[i]));
            const ContentRecodeResult recoded =
                recodeContent(originals[i], QStringLiteral("utf-8"), QStringLiteral("cp866"), true);
            QCOMPARE(recoded.outcome, ContentRecodeResult::Changed);
            QCOMPARE(journal->covers(originals[i], recoded.bytes, QStringLiteral("utf-8"), QStringLiteral("cp866")),
                     covered[i]);
            // Every file is recorded and written, covered or not. An uncovered entry carries a
            // reason instead of kept bytes.
            rewrite(*journal, path, recoded.bytes, QStringLiteral("utf-8"), QStringLiteral("cp866"));
            written << QString::fromLatin1(testsupport::readBytes(path).toHex());
        }
    }
    const BatchJournalContents contents = BatchJournal::read(journalPath(), keptFolder());
    QCOMPARE(contents.entries.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(contents.entries.at(i).covered, covered[i]);
        QCOMPARE(contents.entries.at(i).notCoveredReason.isEmpty(), covered[i]);
    }
    // Only 1.txt's original is in the kept folder.
    QCOMPARE(QDir(keptFolder()).entryList(QDir::Files).size(), 1);

    const UndoReport report = undo();
    // Files 1 and 3 come back. Files 2 and 4 are refused and keep the bytes the batch wrote.
    QCOMPARE(report.totals.done, 2);
    QCOMPARE(report.totals.refused, 2);
    for (int i = 0; i < 4; ++i) {
        const QByteArray now = testsupport::readBytes(filePath(names[i]));
        if (covered[i])
            QCOMPARE(now, originals[i]);
        else
            QCOMPARE(QString::fromLatin1(now.toHex()), written.at(i));
    }
    // Last change first.
    QVERIFY(
        report.outcomes.at(0).reason.startsWith(QStringLiteral("отмена не покрывает этот файл: файл больше 20 байт")));
    // Outcomes are reversed, so index 0 is 4.txt, refused for its own size, and index 2 is 2.txt,
    // refused once the batch's bound was passed.
    QVERIFY(report.outcomes.at(2).reason.startsWith(QStringLiteral("отмена не покрывает этот файл: исходные байты")));
}

void TestBatchJournal::renames_data()
{
    QTest::addColumn<QString>("after");
    QTest::addColumn<FileOutcome::Kind>("outcome");
    QTest::addColumn<QString>("reason");

    QTest::newRow("renamed") << "renamed" << FileOutcome::Done << "";
    // The %1 is filled with the old path before comparing, since the reason names it.
    QTest::newRow("old name taken since") << "old name taken" << FileOutcome::Refused << "прежнее имя %1 уже занято";
    QTest::newRow("another file under the new name")
        << "replaced" << FileOutcome::Refused << "под этим именем теперь другой файл";
    QTest::newRow("never renamed") << "unrenamed" << FileOutcome::Unchanged << "";
}

void TestBatchJournal::renames()
{
    QFETCH(QString, after);
    QFETCH(FileOutcome::Kind, outcome);
    QFETCH(QString, reason);

    // A name in windows-1251 fixed to its UTF-8 form: the journal must name the very same bytes.
    const QString oldPath = QFile::decodeName(QFile::encodeName(m_dir->path()) + '/' +
                                              testsupport::encoded(QStringLiteral("Привет.txt"), "windows-1251"));
    // The encoded old name must survive decodeName. Otherwise oldPath would name other bytes than
    // the ones written to disk.
    QVERIFY(QFile::encodeName(oldPath).endsWith(testsupport::encoded(QStringLiteral("Привет.txt"), "windows-1251")));
    const QString newPath = filePath(QStringLiteral("Привет.txt"));
    QVERIFY(testsupport::writeBytes(oldPath, "content"));
    touch(oldPath, kOtherTimeNsecs);
    // Taken before the rename, with the odd time set. An undo that reports Done must bring back
    // the name, bytes, inode and time together.
    const FileState original = FileState::of(oldPath);
    {
        std::unique_ptr<BatchJournal> journal = newJournal(BatchJournalContents::Rename);
        // The rename is recorded before it happens. The "unrenamed" row then leaves an entry for a
        // rename that never took place.
        journal->recordRename(oldPath, newPath);
        if (after != QLatin1String("unrenamed"))
            QVERIFY(QFile::rename(oldPath, newPath));
    }
    if (after == QLatin1String("old name taken")) {
        // A new file now holds the old name, and undo must not overwrite it.
        QVERIFY(testsupport::writeBytes(oldPath, "someone else's"));
    } else if (after == QLatin1String("replaced")) {
        // Made before the renamed file goes, so that it can't get its inode.
        const QString other = filePath(QStringLiteral("other"));
        QVERIFY(testsupport::writeBytes(other, "another file"));
        QVERIFY(QFile::remove(newPath));
        QVERIFY(QFile::rename(other, newPath));
    }
    // The listing before undo, which a refused row must leave unchanged.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files);

    const UndoReport report = undo();
    QCOMPARE(report.undoneKind, BatchJournalContents::Rename);
    QCOMPARE(report.outcomes.size(), 1);
    QCOMPARE(report.outcomes.first().kind, outcome);
    // Compares the reason with %1 filled in where the row uses it.
    QCOMPARE(report.outcomes.first().reason, reason.contains(QLatin1String("%1")) ? reason.arg(oldPath) : reason);
    if (outcome == FileOutcome::Refused) {
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), before);
    } else {
        QVERIFY(!QFileInfo::exists(newPath));
        QVERIFY(FileState::of(oldPath) == original);
    }
}

// Files 0, 1 and 2 are recoded in that order, and undo walks the entries last change first.
// Although stopRequested asks to stop from the start, file 2, already begun, is finished before
// undo stops. Files 0 and 1 stay recoded.
void TestBatchJournal::stoppedUndoFinishesLater()
{
    const QString text = QStringLiteral("Привет\n");
    QList<FileState> originals;
    {
        std::unique_ptr<BatchJournal> journal = newJournal(BatchJournalContents::Recode);
        for (int i = 0; i < 3; ++i) {
            const QString path = filePath(QString::number(i));
            QVERIFY(testsupport::writeBytes(path, testsupport::encoded(text, "koi8-r")));
            originals << FileState::of(path);
            rewrite(*journal, path, text.toUtf8(), QStringLiteral("koi8-r"), QStringLiteral("utf-8"));
        }
    }
    QStringList started;
    BatchObserver observer;
    observer.fileStarting = [&started](const QString &path, int, int) { started << QFileInfo(path).fileName(); };
    observer.stopRequested = []() { return true; };
    // Only file 2's start is reported, and only file 2 is back to its original state.
    const UndoReport stopped = undo(observer);
    QVERIFY(stopped.totals.stopped);
    QCOMPARE(started, QStringList{QStringLiteral("2")});
    QVERIFY(FileState::of(filePath(QStringLiteral("2"))) == originals.at(2));
    QCOMPARE(testsupport::readBytes(filePath(QStringLiteral("0"))), text.toUtf8());

    // The journal stayed: undo again finishes, and finds the first file put back already.
    const UndoReport rest = undo();
    QVERIFY(!rest.totals.stopped);
    QCOMPARE(rest.totals.done, 2);
    QCOMPARE(rest.totals.unchanged, 1);
    for (int i = 0; i < 3; ++i)
        QVERIFY(FileState::of(filePath(QString::number(i))) == originals.at(i));
    // A completed undo removes the journal, so a third run has nothing to do.
    QVERIFY(undo().nothingToUndo);
}

// Starting a second journal replaces the first, kept files included. After undo, "first" keeps the
// bytes its forgotten batch wrote.
void TestBatchJournal::newBatchReplacesTheJournal()
{
    const QString first = filePath(QStringLiteral("first"));
    const QString second = filePath(QStringLiteral("second"));
    const QByteArray lookAlike = utf8("«a»\n");
    QVERIFY(testsupport::writeBytes(first, lookAlike));
    QVERIFY(testsupport::writeBytes(second, lookAlike));
    const QByteArray written = recodeContent(lookAlike, QStringLiteral("utf-8"), QStringLiteral("koi8-r"), true).bytes;
    {
        std::unique_ptr<BatchJournal> journal = newJournal(BatchJournalContents::Recode);
        rewrite(*journal, first, written, QStringLiteral("utf-8"), QStringLiteral("koi8-r"));
    }
    // The look-alike recode left one kept original for "first".
    QCOMPARE(QDir(keptFolder()).entryList(QDir::Files).size(), 1);
    {
        std::unique_ptr<BatchJournal> journal = newJournal(BatchJournalContents::RemoveMark);
        // A RemoveMark journal that records a look-alike recode. Its single kept file belongs to
        // "second".
        rewrite(*journal, second, written, QStringLiteral("utf-8"), QStringLiteral("koi8-r"));
    }
    const BatchJournalContents contents = BatchJournal::read(journalPath(), keptFolder());
    QCOMPARE(contents.kind, BatchJournalContents::RemoveMark);
    QCOMPARE(contents.entries.size(), 1);
    QCOMPARE(contents.entries.first().path, second);
    // The first batch's kept original went with its journal.
    QCOMPARE(QDir(keptFolder()).entryList(QDir::Files).size(), 1);
    QCOMPARE(testsupport::readBytes(contents.entries.first().keptOriginalPath), lookAlike);

    undo();
    QCOMPARE(testsupport::readBytes(second), lookAlike);
    QCOMPARE(testsupport::readBytes(first), written);
}

void TestBatchJournal::lineCutByACrashIsNoEntry()
{
    const QString path = filePath(QStringLiteral("a"));
    QVERIFY(testsupport::writeBytes(path, testsupport::encoded(QStringLiteral("Привет"), "cp866")));
    {
        std::unique_ptr<BatchJournal> journal = newJournal(BatchJournalContents::Recode);
        rewrite(*journal, path, QByteArray("Привет"), QStringLiteral("cp866"), QStringLiteral("utf-8"));
    }
    QByteArray bytes = testsupport::readBytes(journalPath());
    // Everything after the first newline: the one entry line, including its newline.
    const QByteArray lastEntry = bytes.mid(bytes.indexOf('\n') + 1);
    // Appending half a copy of the entry mimics a crash mid-write. The cut line is ignored, and
    // the one full entry is still read.
    QVERIFY(testsupport::writeBytes(journalPath(), bytes + lastEntry.left(lastEntry.size() / 2)));
    QCOMPARE(BatchJournal::read(journalPath(), keptFolder()).entries.size(), 1);
    // Dropping only the final newline leaves the single entry cut short. No entries are read, and
    // there is nothing to undo.
    QVERIFY(testsupport::writeBytes(journalPath(), bytes.left(bytes.size() - 1)));
    QCOMPARE(BatchJournal::read(journalPath(), keptFolder()).entries.size(), 0);
    QVERIFY(!hasBatchToUndo(journalPath(), keptFolder()));
    QVERIFY(undo().nothingToUndo);
}

void TestBatchJournal::engineBatchesUndone_data()
{
    QTest::addColumn<QString>("batch");  // "recode", "rename"
    QTest::addColumn<QByteArray>("name");  // the file's name as bytes on disk
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("lookAlikes");

    const QString text = QStringLiteral("Привет, «мир» — 100 €\n");
    QTest::newRow("recode, exact") << "recode" << QByteArray("a.txt") << testsupport::encoded(text, "windows-1251")
                                   << false;
    QTest::newRow("recode, look-alikes") << "recode" << QByteArray("a.txt") << text.toUtf8() << true;
    // The name is given in windows-1251 bytes; the rename batch moves the file to its UTF-8 name.
    QTest::newRow("rename to the UTF-8 name")
        << "rename" << testsupport::encoded(QStringLiteral("Отчёт за год.txt"), "windows-1251") << QByteArray("x")
        << false;
}

// The engine's own batches, journalled and undone: what the window and velquin-cli run.
void TestBatchJournal::engineBatchesUndone()
{
    QFETCH(QString, batch);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, lookAlikes);

    const QString path = QFile::decodeName(QFile::encodeName(m_dir->path()) + '/' + name);
    QVERIFY(testsupport::writeBytes(path, content));
    touch(path, kOtherTimeNsecs);
    const FileState before = FileState::of(path);
    {
        // The journal's kind follows the batch, so a rename is undone from a Rename journal.
        std::unique_ptr<BatchJournal> journal =
            newJournal(batch == QLatin1String("recode") ? BatchJournalContents::Recode : BatchJournalContents::Rename);
        FileOutcome outcome;
        if (batch == QLatin1String("recode")) {
            RecodeOptions options;
            options.fromCharset = lookAlikes ? QStringLiteral("utf-8") : QStringLiteral("windows-1251");
            options.toCharset = lookAlikes ? QStringLiteral("koi8-r") : QStringLiteral("utf-8");
            options.useLookAlikes = lookAlikes;
            RecodeBatch recode(options);
            // The batch records through the journal itself. This checks the entries the engine
            // writes, not those rewrite makes by hand.
            recode.setRecorder(journal.get());
            outcome = recode.recodeFile(path);
        } else {
            RenameBatch rename;
            rename.setRecorder(journal.get());
            outcome = rename.rename(path);
        }
        QVERIFY2(outcome.kind == FileOutcome::Done, qPrintable(outcome.reason));
    }
    // The batch must have changed the file's bytes, times, name or identity, or the undo would
    // prove nothing.
    QVERIFY(!(FileState::of(path) == before));

    const UndoReport report = undo();
    QCOMPARE(report.totals.done, 1);
    QCOMPARE(report.totals.total, 1);
    QVERIFY(FileState::of(path) == before);
    // Exactly one file remains, under the original name. A rename undo leaves nothing under the
    // new name.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

namespace {

// The characters above U+009F that the charset has; every one of the four tables' for utf-8.
QSet<uint> charactersOf(const QString &charset)
{
    // For utf-8 every table is scanned and the union taken; otherwise only the table whose name
    // matches. A charset that matches no table gives an empty set.
    QSet<uint> found;
    for (const SingleByteTable &table : kSingleByteTables) {
        if (charset != QLatin1String("utf-8") && charset != QLatin1String(table.name))
            continue;
        for (unsigned short codePoint : table.codePoints) {
            // kUndefinedByte marks a slot with no character, so it is never added.
            if (codePoint != kUndefinedByte && codePoint > 0x9F)
                found.insert(codePoint);
        }
    }
    return found;
}

}  // namespace

void TestBatchJournal::everyExactRecodeUndoneWithoutKeptBytes_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("marked");  // a UTF-8 original that starts with the byte-order mark

    // Four single-byte sources each pair with five targets, giving 20 rows. utf-8 pairs with the
    // four single-byte targets, once plain and once marked, giving 8 more: 28 rows.
    const QStringList sources{"windows-1251", "koi8-r", "cp866", "ISO 8859-5", "utf-8"};
    const QStringList targets = sources + QStringList{"utf-8 (BOM)"};
    for (const QString &from : sources) {
        for (const QString &to : targets) {
            // Skips same-charset pairs and utf-8 to either utf-8 form, which is no recode.
            if (from == to || (from == QLatin1String("utf-8") && to.startsWith(from)))
                continue;
            QTest::newRow(qPrintable(from + QLatin1String(" to ") + to)) << from << to << false;
            if (from == QLatin1String("utf-8"))
                QTest::newRow(qPrintable(QLatin1String("marked utf-8 to ") + to)) << from << to << true;
        }
    }
}

// A recode through the tables alone is recorded without its original bytes, since recoding it
// back gives them; this holds for every pair of charsets and every character they share.
void TestBatchJournal::everyExactRecodeUndoneWithoutKeptBytes()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, marked);

    // A "utf-8 (BOM)" target uses the utf-8 set. The text holds exactly the characters both sides
    // can write, in ascending order.
    const QSet<uint> shared =
        charactersOf(from) & charactersOf(to.startsWith(QLatin1String("utf-8")) ? QStringLiteral("utf-8") : to);
    QList<uint> sorted(shared.begin(), shared.end());
    std::sort(sorted.begin(), sorted.end());
    QString text = QStringLiteral("Line one,\ttab\r\nline two\n");
    for (uint codePoint : sorted)
        text += QChar(codePoint);
    text += QLatin1Char('\n');
    const QByteArray content = (marked ? kMark : QByteArray()) +
        (from == QLatin1String("utf-8") ? text.toUtf8() : testsupport::encoded(text, from));

    const QString path = filePath(QStringLiteral("all.txt"));
    QVERIFY(testsupport::writeBytes(path, content));
    touch(path, kOtherTimeNsecs);
    const FileState before = FileState::of(path);
    {
        std::unique_ptr<BatchJournal> journal = newJournal(BatchJournalContents::Recode);
        RecodeOptions options;
        options.fromCharset = from;
        options.toCharset = to;
        options.forceSource = true;  // every character at once is no text the detector would vouch for
        RecodeBatch recode(options);
        recode.setRecorder(journal.get());
        const FileOutcome outcome = recode.recodeFile(path);
        QVERIFY2(outcome.kind == FileOutcome::Done, qPrintable(outcome.reason + outcome.logLine));
    }
    QVERIFY(!(FileState::of(path) == before));
    // Nothing was kept: an exact recode is undone by recoding back through the tables.
    QVERIFY(!QFileInfo::exists(keptFolder()) || QDir(keptFolder()).isEmpty());

    const UndoReport report = undo();
    QVERIFY2(report.totals.done == 1, qPrintable(report.summary));
    QVERIFY(FileState::of(path) == before);
}

// Runs without a GUI application object, since the tests touch only files and the journal.
QTEST_GUILESS_MAIN(TestBatchJournal)
#include "tst_batchjournal.moc"
