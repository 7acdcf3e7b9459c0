/*
 * Tests the recode engine directly on files in a temporary directory, with no window involved.
 * Most tests write bytes, backdate them with setOldTime, and run RecodeBatch::recodeFile,
 * BomBatch::removeMark or runBatch. They then check the returned FileOutcome's kind, reason and
 * log line against the bytes, inode and modification time left on disk. The recodeFile rows also
 * check that RecodeBatch::plan, computed from the same bytes in memory, predicts the same kind
 * through kindOfPlan. A BatchRecorder subclass lets one test edit the file between the batch's
 * read and its write.
 */
#include "text/batchrecorder.h"
#include "text/batchrun.h"
#include "text/bombatch.h"
#include "text/charsetcatalogue.h"
#include "text/recodebatch.h"

#include "testsupport/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::encoded;
using testsupport::FileState;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// Russian prose long enough for the detector to judge; rows encode it as koi8-r, windows-1251 or
// UTF-8 through testsupport::encoded.
const QString kProse =
    QStringLiteral("Москва - столица России, крупнейший по численности населения город страны. Здесь находятся органы "
                   "власти, посольства и множество музеев, театров и университетов.\n");
// Greek text, encoded by the rows as ISO 8859-7, which the engine refuses unless the source is
// forced.
const QString kGreek =
    QStringLiteral("Η Ελλάδα είναι χώρα της νοτιοανατολικής Ευρώπης με πλούσια ιστορία και πολιτισμό. Η πρωτεύουσα "
                   "είναι η Αθήνα.\n");
// The UTF-8 byte order mark, which the "utf-8 (BOM)" target puts in front and BomBatch removes.
const QByteArray kMark("\xEF\xBB\xBF");

// A modification time far in the past, with nanoseconds, that no rewrite would give a file.
const timespec kOldTime = {1000000000, 123456789};

// Sets both the access and the modification time to kOldTime; flags 0 makes utimensat follow a
// symbolic link instead of changing the link itself.
void setOldTime(const QString &path)
{
    const timespec times[2] = {kOldTime, kOldTime};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

// Folds the modification time into one nanosecond count so two times compare with a single
// QCOMPARE; kOldTime gives 1000000000 * 1000000000 + 123456789 = 1000000000123456789, well inside
// long long. A failing stat, such as on a missing file, gives -1.
long long modifiedNsecs(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// Maps the preview's plan action onto the outcome kind, so the plan and the real run of the same
// file can be compared as ints; Refuse and any value outside the listed cases give Refused.
FileOutcome::Kind kindOfPlan(RecodePlan::Action action)
{
    switch (action) {
    case RecodePlan::Recode: return FileOutcome::Done;
    case RecodePlan::Unchanged: return FileOutcome::Unchanged;
    case RecodePlan::Refuse: break;
    }
    return FileOutcome::Refused;
}

}  // namespace

// The engine's batches on files, without any window: outcome records, the plan that the preview
// shows, and the run that Stop ends.
class TestRecodeBatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void recodeFile_data();
    void recodeFile();
    void bigFileInPieces_data();
    void bigFileInPieces();
    void backupKeepsOriginalTimes();
    void fileChangedAfterReadIsRefused_data();
    void fileChangedAfterReadIsRefused();
    void oneFileUnderTwoNamesRecodedOnce();
    void unreadableFilesKeepTheirOwnReasons();
    void markRemovedOnceFromTwoNames();
    void runStopsAfterFileInHand();
    void sourceFromSetting_data();
    void sourceFromSetting();

private:
    // Replaced in init before every test and every data row; reset deletes the previous
    // QTemporaryDir, which removes its directory, so names like file.txt never meet an earlier
    // test's file.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestRecodeBatch::initTestCase()
{
    testsupport::prepareApp();
}

void TestRecodeBatch::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// The said column is a substring looked for in the reason when the file is refused, and in the log
// line otherwise; an empty said, as in "too little text, detected", matches any text.
void TestRecodeBatch::recodeFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("rowSource");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("after");  // the bytes afterwards
    QTest::addColumn<QString>("said");  // in the reason or the log line

    // The catalogue's key for "detect the source", as opposed to a fixed charset name.
    const QString autoKey = CharsetCatalogue::autoKey();
    const QByteArray koi8 = encoded(kProse, "koi8-r");
    const QByteArray utf8 = kProse.toUtf8();
    const QByteArray greek = encoded(kGreek, "ISO 8859-7");
    QTest::newRow("detected koi8-r") << koi8 << autoKey << "utf-8" << QString() << false << int(FileOutcome::Done)
                                     << utf8 << "koi8-r (определена автоматически)";
    QTest::newRow("already in the target")
        << utf8 << autoKey << "utf-8" << QString() << false << int(FileOutcome::Unchanged) << utf8 << "уже в кодировке";
    QTest::newRow("ASCII only") << QByteArray("plain text\n") << autoKey << "utf-8" << QString() << false
                                << int(FileOutcome::Unchanged) << QByteArray("plain text\n") << "только символы ASCII";
    // The same ASCII bytes are Unchanged for the target "utf-8" but Done for "utf-8 (BOM)",
    // because that target adds kMark in front even when no character changes.
    QTest::newRow("ASCII gets the mark") << QByteArray("plain text\n") << autoKey << "utf-8 (BOM)" << QString() << false
                                         << int(FileOutcome::Done) << kMark + "plain text\n"
                                         << "Изменена кодировка";
    QTest::newRow("a charset it doesn't recode, detected")
        << greek << autoKey << "utf-8" << QString() << false << int(FileOutcome::Refused) << greek << "1253";
    QTest::newRow("a charset it doesn't recode, fixed source")
        << greek << "windows-1251"
        << "utf-8" << QString() << false << int(FileOutcome::Refused) << greek << "программа не перекодирует";
    // Forcing recodes with the chosen source even though it is wrong: the expected bytes are the
    // Greek bytes decoded as windows-1251 and written as UTF-8.
    QTest::newRow("a charset it doesn't recode, forced")
        << greek << "windows-1251"
        << "utf-8" << QString() << true << int(FileOutcome::Done)
        << QTextCodec::codecForName("windows-1251")->toUnicode(greek).toUtf8() << "принудительно";
    // Five capital letters are too little for the detector; the user's choice for the file decides.
    const QByteArray word = encoded(QStringLiteral("ПОНЯЛ\n"), "koi8-r");
    QTest::newRow("too little text, detected")
        << word << autoKey << "utf-8" << QString() << false << int(FileOutcome::Refused) << word << "";
    QTest::newRow("too little text, the row's source")
        << word << autoKey << "utf-8"
        << "koi8-r" << false << int(FileOutcome::Done) << QStringLiteral("ПОНЯЛ\n").toUtf8()
        << "выбрана для этого файла";
    // A row source that the content disagrees with is refused rather than trusted, and the reason
    // names the charset that the detector found.
    QTest::newRow("the row's source contradicted")
        << koi8 << autoKey << "utf-8"
        << "windows-1251" << false << int(FileOutcome::Refused) << koi8 << "похож на koi8-r";
}

void TestRecodeBatch::recodeFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, rowSource);
    QFETCH(bool, force);
    QFETCH(int, kind);
    QFETCH(QByteArray, after);
    QFETCH(QString, said);

    // Backdating to kOldTime makes the later time check meaningful, because a rewrite that failed
    // to restore the time would leave the current time instead.
    const QString path = m_dir->filePath(QStringLiteral("file.txt"));
    QVERIFY(writeBytes(path, content));
    setOldTime(path);
    const FileState before = FileState::of(path);

    RecodeOptions options;
    options.fromCharset = from;
    options.toCharset = to;
    options.forceSource = force;
    RecodeBatch batch(options);
    // The preview's plan says beforehand what the batch then does.
    const RecodePlan plan = batch.plan(content, rowSource);
    const FileOutcome outcome = batch.recodeFile(path, rowSource);

    QCOMPARE(int(outcome.kind), kind);
    QCOMPARE(int(kindOfPlan(plan.action)), kind);
    QCOMPARE(outcome.path, path);
    QCOMPARE(readBytes(path), after);
    QVERIFY2(outcome.logLine.contains(path), qPrintable(outcome.logLine));
    // A refusal must leave the whole FileState equal to the one taken before, not just the bytes.
    if (kind == FileOutcome::Refused) {
        QVERIFY(FileState::of(path) == before);
        QVERIFY(!outcome.reason.isEmpty());
        QCOMPARE(plan.reason.isEmpty(), false);
        QVERIFY2(outcome.reason.contains(said), qPrintable(outcome.reason));
        QVERIFY2(outcome.logLine.contains(outcome.reason), qPrintable(outcome.logLine));
    } else {
        QVERIFY(outcome.reason.isEmpty());
        QVERIFY2(outcome.logLine.contains(said), qPrintable(outcome.logLine));
        // Changed or not, the file keeps its identity and its time.
        QCOMPARE(FileState::of(path).inode, before.inode);
        QCOMPARE(FileState::of(path).modifiedNsecs, before.modifiedNsecs);
    }
    // Only a Done outcome describes a change; Unchanged and Refused outcomes carry an empty
    // change.
    QCOMPARE(outcome.change.isEmpty(), kind != FileOutcome::Done);

    // The preview shows what the content looks like whatever the source: a plan that looked at it
    // to check a chosen source says what the detector says.
    const QString chosen = rowSource.isEmpty() ? from : rowSource;
    // This check runs only where a fixed source other than utf-8 and the target was chosen. Here
    // that means windows-1251 in the "fixed source" and "forced" rows, koi8-r from the row in "too
    // little text", and windows-1251 from the row in "contradicted". The plan's detected charset
    // must then equal what a plan with autoKey reports.
    if (chosen != CharsetCatalogue::autoKey() && chosen != QLatin1String("utf-8") && chosen != to) {
        RecodeOptions detecting = options;
        detecting.fromCharset = CharsetCatalogue::autoKey();
        QCOMPARE(plan.detected, RecodeBatch(detecting).plan(content).detected);
        QVERIFY(!plan.detected.isEmpty());
    }
}

// Uses the same columns as recodeFile_data without a target column; the options keep their default
// target, and the rows expect UTF-8 bytes afterwards.
void TestRecodeBatch::bigFileInPieces_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("withBackup");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("said");

    const QString autoKey = CharsetCatalogue::autoKey();
    QString text;
    // Repeats kProse until the text has at least 6000 characters, so that in each charset the file
    // spans several 2048-byte pieces.
    while (text.size() < 6000)
        text += kProse;
    const QByteArray cp1251 = encoded(text, "windows-1251");
    const QByteArray koi8 = encoded(text, "koi8-r");
    const QByteArray utf8 = text.toUtf8();
    QTest::newRow("detected") << koi8 << autoKey << false << int(FileOutcome::Done) << utf8 << "koi8-r";
    QTest::newRow("detected, with a backup") << cp1251 << autoKey << true << int(FileOutcome::Done) << utf8 << "";
    QTest::newRow("fixed source") << cp1251 << "windows-1251" << false << int(FileOutcome::Done) << utf8 << "";
    QTest::newRow("already in the target") << utf8 << autoKey << false << int(FileOutcome::Unchanged) << utf8 << "уже";
    // The last piece read is full: the file ends where a piece does.
    const QByteArray twoPieces = cp1251.left(2 * 2048 - 1) + '\n';
    QTest::newRow("ends where a piece does")
        << twoPieces << "windows-1251" << false << int(FileOutcome::Done)
        << QTextCodec::codecForName("windows-1251")->toUnicode(twoPieces).toUtf8() << "";
    // The second half is in another charset: each piece alone is sure, together they are a mix.
    const QByteArray mixed = cp1251 + koi8;
    QTest::newRow("two charsets in different pieces")
        << mixed << autoKey << false << int(FileOutcome::Refused) << mixed << "смешаны две кодировки";
    QTest::newRow("a fixed source contradicted further on")
        << mixed << "windows-1251" << true << int(FileOutcome::Refused) << mixed << "koi8-r";
    QByteArray stray = utf8;
    // 0xFF never occurs in valid UTF-8; placed 100 bytes before the end, it comes long after the
    // early pieces have already read as valid UTF-8.
    stray[stray.size() - 100] = '\xFF';
    QTest::newRow("utf-8 with a stray byte at the end")
        << stray << autoKey << false << int(FileOutcome::Refused) << stray << "utf-8";
    QByteArray nul = cp1251;
    // A NUL placed 10 bytes before the end, far past the first pieces.
    nul[nul.size() - 10] = '\0';
    QTest::newRow("a NUL byte far in") << nul << "windows-1251" << false << int(FileOutcome::Refused) << nul << "";
    // windows-1251 has no character for 0x98: the file is refused with the byte's place named.
    QByteArray undefined = cp1251;
    undefined[undefined.size() - 10] = '\x98';
    QTest::newRow("an undefined byte far in, fixed source")
        << undefined << "windows-1251" << false << int(FileOutcome::Refused) << undefined << "0x98 в строке";
}

// For files that are Done, a backup must exist exactly when one was asked for, and it must hold
// the original bytes with the original modification time.
void TestRecodeBatch::bigFileInPieces()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, from);
    QFETCH(bool, withBackup);
    QFETCH(int, kind);
    QFETCH(QByteArray, after);
    QFETCH(QString, said);

    const QString path = m_dir->filePath(QStringLiteral("big.txt"));
    QVERIFY(writeBytes(path, content));
    setOldTime(path);
    const FileState before = FileState::of(path);
    RecodeOptions options;
    options.fromCharset = from;
    options.withBackup = withBackup;
    options.backupExtension = QStringLiteral(".bak");
    RecodeBatch batch(options);
    // Every file counts as big here, and is read in pieces of 2 KiB.
    batch.setPieceSizes(0, 2048);
    const FileOutcome outcome = batch.recodeFile(path);

    QCOMPARE(int(outcome.kind), kind);
    QCOMPARE(readBytes(path), after);
    QCOMPARE(FileState::of(path).inode, before.inode);
    QCOMPARE(FileState::of(path).modifiedNsecs, before.modifiedNsecs);
    QVERIFY2(outcome.logLine.contains(said), qPrintable(outcome.logLine));
    const QString backup = path + QStringLiteral(".bak");
    // A refused file never touches its backup's name.
    QCOMPARE(QFile::exists(backup), withBackup && kind == FileOutcome::Done);
    if (QFile::exists(backup)) {
        QCOMPARE(readBytes(backup), content);
        QCOMPARE(modifiedNsecs(backup), before.modifiedNsecs);
    }
}

// With a backup requested, both the .orig copy and the rewritten file keep kOldTime to the
// nanosecond; old is computed the same way as in modifiedNsecs.
void TestRecodeBatch::backupKeepsOriginalTimes()
{
    const QString path = m_dir->filePath(QStringLiteral("file.txt"));
    const QByteArray original = encoded(kProse, "koi8-r");
    QVERIFY(writeBytes(path, original));
    setOldTime(path);

    RecodeOptions options;
    options.withBackup = true;
    options.backupExtension = QStringLiteral(".orig");
    RecodeBatch batch(options);
    QCOMPARE(int(batch.recodeFile(path).kind), int(FileOutcome::Done));

    const QString backup = path + QStringLiteral(".orig");
    QCOMPARE(readBytes(backup), original);
    const long long old = (long long)kOldTime.tv_sec * 1000000000LL + kOldTime.tv_nsec;
    QCOMPARE(modifiedNsecs(backup), old);
    QCOMPARE(modifiedNsecs(path), old);
}

namespace {

// Changes the file at the one moment a batch has read it and not yet opened it for writing, as
// an editor saving it meanwhile would.
class EditorBetweenReadAndWrite : public BatchRecorder
{
public:
    // Set by the test before recodeFile runs; called with the path of the file being rewritten.
    std::function<void(const QString &)> edit;
    // Only the path is used; the bytes, charsets, times and facts that the batch passes are
    // ignored.
    void recordRewrite(const QString &path, const QByteArray &, const QByteArray &, const QString &, const QString &,
                       const FileTimes &, const RewriteFacts &) override
    {
        edit(path);
    }
};

}  // namespace

// Three kinds of edit: a longer file, one with the same size whose first byte is changed, and a
// different file renamed into place under the original name, also backdated to kOldTime.
void TestRecodeBatch::fileChangedAfterReadIsRefused_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a line appended") << "append";
    QTest::newRow("the same size, other bytes") << "same size";
    QTest::newRow("saved as a new file under its name") << "replace";
}

// The new content was made from the bytes read: written over a file that changed since, it
// would throw the change away.
void TestRecodeBatch::fileChangedAfterReadIsRefused()
{
    QFETCH(QString, change);
    const QString path = m_dir->filePath(QStringLiteral("file.txt"));
    QVERIFY(writeBytes(path, encoded(kProse, "windows-1251")));
    setOldTime(path);
    const QByteArray edited = encoded(kProse + QStringLiteral("Новая строка.\n"), "windows-1251");
    EditorBetweenReadAndWrite editor;
    // The lambda captures change and edited by reference, so it must only run while this test
    // function is still executing.
    editor.edit = [&](const QString &file) {
        if (change == QLatin1String("append")) {
            QVERIFY(writeBytes(file, edited));
        } else if (change == QLatin1String("same size")) {
            QByteArray bytes = encoded(kProse, "windows-1251");
            bytes[0] = 'M';
            QVERIFY(writeBytes(file, bytes));
        } else {
            const QString other = file + QStringLiteral(".new");
            QVERIFY(writeBytes(other, edited));
            setOldTime(other);
            QVERIFY(QFile::rename(file, QStringLiteral("%1.old").arg(file)) && QFile::rename(other, file));
        }
    };
    // An empty after means the same-size case, which is checked by its first byte 'M'; the other
    // cases must leave the edited bytes in place, so the edit is not thrown away.
    const QByteArray after = change == QLatin1String("same size") ? QByteArray() : edited;

    RecodeOptions options;
    options.fromCharset = QStringLiteral("windows-1251");
    options.toCharset = QStringLiteral("utf-8");
    RecodeBatch batch(options);
    batch.setRecorder(&editor);
    const FileOutcome outcome = batch.recodeFile(path);
    QCOMPARE(int(outcome.kind), int(FileOutcome::Refused));
    QVERIFY2(outcome.reason.contains(QStringLiteral("изменился")), qPrintable(outcome.reason));
    if (!after.isEmpty())
        QCOMPARE(readBytes(path), after);
    else
        QCOMPARE(readBytes(path).left(1), QByteArray("M"));
}

// A hard link shares the file's inode. The second call, on the link, is Unchanged and its log line
// names the first path. Had the file been recoded again from windows-1251, the link would no
// longer hold the plain koi8-r bytes that the last comparison expects.
void TestRecodeBatch::oneFileUnderTwoNamesRecodedOnce()
{
    const QString path = m_dir->filePath(QStringLiteral("file.txt"));
    const QString link = m_dir->filePath(QStringLiteral("link.txt"));
    QVERIFY(writeBytes(path, encoded(kProse, "windows-1251")));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);

    RecodeOptions options;
    options.fromCharset = QStringLiteral("windows-1251");
    options.toCharset = QStringLiteral("koi8-r");
    RecodeBatch batch(options);
    QCOMPARE(int(batch.recodeFile(path).kind), int(FileOutcome::Done));
    const FileOutcome second = batch.recodeFile(link);
    QCOMPARE(int(second.kind), int(FileOutcome::Unchanged));
    QVERIFY2(second.logLine.contains(path), qPrintable(second.logLine));
    QCOMPARE(readBytes(link), encoded(kProse, "koi8-r"));
}

void TestRecodeBatch::unreadableFilesKeepTheirOwnReasons()
{
    // Files that can't be read one after another: each refusal names its own cause, also where
    // the one before it failed differently.
    const QString missing = m_dir->filePath(QStringLiteral("gone/a.txt"));
    const QString fifo = m_dir->filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString alsoMissing = m_dir->filePath(QStringLiteral("gone/b.txt"));

    RecodeOptions options;
    options.fromCharset = QStringLiteral("windows-1251");
    RecodeBatch batch(options);
    const FileOutcome first = batch.recodeFile(missing);
    const FileOutcome second = batch.recodeFile(fifo);
    const FileOutcome third = batch.recodeFile(alsoMissing);
    for (const FileOutcome &outcome : {first, second, third}) {
        QCOMPARE(int(outcome.kind), int(FileOutcome::Refused));
        QVERIFY2(outcome.logLine.contains(outcome.path) && outcome.logLine.contains(outcome.reason),
                 qPrintable(outcome.logLine));
    }
    QVERIFY2(first.reason.contains(QStringLiteral("Нет такого файла")), qPrintable(first.reason));
    QVERIFY2(!second.reason.contains(QStringLiteral("Нет такого файла")), qPrintable(second.reason));
    QVERIFY(second.reason != first.reason);
    QCOMPARE(third.reason, first.reason);
    // The third refusal repeats the first one's reason but must name its own path, not the
    // previous missing file's.
    QVERIFY(!third.logLine.contains(missing));
}

// The file still begins with a mark after the first removal, yet the call through the link is
// Unchanged: the batch recognises the file it already handled rather than looking at the bytes
// again.
void TestRecodeBatch::markRemovedOnceFromTwoNames()
{
    const QString path = m_dir->filePath(QStringLiteral("file.txt"));
    const QString link = m_dir->filePath(QStringLiteral("link.txt"));
    // A text that begins with two marks keeps the second one.
    QVERIFY(writeBytes(path, kMark + kMark + "text"));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);

    BomBatch batch;
    const FileOutcome first = batch.removeMark(path);
    QCOMPARE(int(first.kind), int(FileOutcome::Done));
    QVERIFY(!first.change.isEmpty());
    QCOMPARE(int(batch.removeMark(link).kind), int(FileOutcome::Unchanged));
    QCOMPARE(readBytes(path), kMark + "text");

    const QString unmarked = m_dir->filePath(QStringLiteral("plain.txt"));
    QVERIFY(writeBytes(unmarked, "text"));
    QCOMPARE(int(batch.removeMark(unmarked).kind), int(FileOutcome::Unchanged));
    const FileOutcome missing = batch.removeMark(m_dir->filePath(QStringLiteral("missing.txt")));
    QCOMPARE(int(missing.kind), int(FileOutcome::Refused));
    QVERIFY(missing.logLine.contains(missing.reason));
}

void TestRecodeBatch::runStopsAfterFileInHand()
{
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths.append(m_dir->filePath(QStringLiteral("%1.txt").arg(i)));
        QVERIFY(writeBytes(paths.last(), encoded(kProse, "koi8-r")));
    }
    // The list becomes 0.txt, missing.txt, 1.txt, 2.txt, 3.txt, five paths with the refused one
    // second.
    paths.insert(1, m_dir->filePath(QStringLiteral("missing.txt")));
    // Braces are needed here, because RecodeBatch batch(RecodeOptions()) would declare a function
    // instead of an object.
    RecodeBatch batch{RecodeOptions()};
    QStringList started;
    QList<int> kinds;
    BatchObserver observer;
    observer.fileStarting = [&](const QString &path, int handled, int total) {
        // Checks that handled counts the files already begun: 0 for the first, 1 for the second,
        // and so on.
        QCOMPARE(handled, started.size());
        QCOMPARE(total, paths.size());
        started.append(path);
    };
    observer.fileFinished = [&](const FileOutcome &outcome, int, int) { kinds.append(int(outcome.kind)); };
    // Asked after each file; it becomes true once three files have started, and the third file,
    // 1.txt, still finishes. The run therefore ends with two Done, one Refused and total 5, while
    // 2.txt and 3.txt are never started.
    observer.stopRequested = [&] { return started.size() == 3; };
    const BatchTotals totals = runBatch(
        paths, [&](const QString &path) { return batch.recodeFile(path); }, observer);

    QCOMPARE(started, paths.mid(0, 3));
    QCOMPARE(kinds, (QList<int>{FileOutcome::Done, FileOutcome::Refused, FileOutcome::Done}));
    QVERIFY(totals.stopped);
    QCOMPARE(totals.done, 2);
    QCOMPARE(totals.refused, 1);
    QCOMPARE(totals.total, 5);
    // The files after the stop keep their bytes.
    QCOMPARE(readBytes(paths.at(3)), encoded(kProse, "koi8-r"));
}

// Maps a stored settings value to a source key; an empty result means the value cannot serve as a
// source, whether it is a target-only entry or an unknown name.
void TestRecodeBatch::sourceFromSetting_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("source");

    QTest::newRow("the key") << "auto"
                             << "auto";
    QTest::newRow("the label of older settings") << "Определить автоматически"
                                                 << "auto";
    QTest::newRow("a charset") << "ISO 8859-5"
                               << "ISO 8859-5";
    QTest::newRow("a target only") << "utf-8 (BOM)" << QString();
    QTest::newRow("unknown") << "koi9" << QString();
}

void TestRecodeBatch::sourceFromSetting()
{
    QFETCH(QString, stored);
    QFETCH(QString, source);
    QCOMPARE(CharsetCatalogue::sourceFromSetting(stored), source);
}

QTEST_GUILESS_MAIN(TestRecodeBatch)
#include "tst_recodebatch.moc"
