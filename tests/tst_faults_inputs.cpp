// Bad input through the real tabs: entries that are missing, were deleted or replaced after
// they were listed, folders, FIFOs and devices where a file is expected, symbolic links of every
// kind, paths longer than the system allows, files too big for the toolkit's strings, and a
// 100 MB file recoded and opened into the editor; beside them a name that is not valid UTF-8,
// which is an ordinary file that must come through like any other. For each: the
// program keeps running, every file on disk is exactly as before or exactly the intended
// result, and the user sees what the tab promises.

#include "text/activitylog.h"
#include "app/mainwindow.h"
#include "tabs/recodefilestab.h"
#include "tabs/recodetexttab.h"
#include "tabs/removebomtab.h"
#include "testsupport/expectedtexts.h"
#include "testsupport/faultsupport.h"
#include "testsupport/scripteddialogs.h"
#include "testsupport/testsupport.h"
#include "text/appglobals.h"
#include "text/bom.h"
#include "text/charsetcodec.h"
#include "text/oserrors.h"
#include "text/readablenames.h"
#include "text/textfile.h"
#include "ui_mainwindow.h"
#include "ui_recodefilestab.h"
#include "ui_recodetexttab.h"
#include "ui_removebomtab.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cerrno>
#include <clocale>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport::texts;
using testsupport::BatchRun;
using testsupport::TreeSnapshot;

namespace {

// Used only to size the BOM test's sparse file: 2 * kGiB + 100 MiB is 2,252,341,248 bytes, beyond
// the 2,147,483,647 a signed 32-bit int can count.
constexpr qint64 kGiB = 1024LL * 1024 * 1024;

// "Привет, мир!" and a DOS line end in cp866.
QByteArray cp866Text()
{
    return QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!\r\n");
}

QByteArray utf8Text()
{
    // The same text as cp866Text() with its CR LF kept, so it is the exact byte result expected
    // after recoding cp866Text() to UTF-8 or after stripping the BOM from kBom + utf8Text().
    return QStringLiteral("Привет, мир!\r\n").toUtf8();
}

bool makeFifo(const QString &path)
{
    // Succeeds only when mkfifo returns 0; the 0644 mode is still narrowed by the process umask,
    // and an existing entry at the path makes it fail.
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

bool makeSparseFile(const QString &path, const QByteArray &start, qint64 size)
{
    QFile file(path);
    // Writes `start`, then extends the file to `size` with resize; the extended part reads back as
    // zero bytes, which the BOM test relies on when it reads one byte past the text.
    return file.open(QIODevice::WriteOnly) && file.write(start) == start.size() && file.resize(size);
}

// The ways an entry of the list can be bad. Entries marked "after Find" are found by a real
// search and changed before the batch runs.
enum Kind {
    // Only a path is made for Missing; nothing is created on disk.
    Missing,
    DeletedAfterFind,
    ReplacedByFolderAfterFind,
    ReplacedByFifoAfterFind,
    Folder,
    Fifo,
    LinkToFolder,
    LinkToFifo,
    LinkToDevice,
    DanglingLink,
    LinkLoop,
    NonUtf8Name,  // not bad: found, processed and logged readably under its own bytes
    LongPath,
    BackupNameIsFolder,
    TooBigForStrings,
    LinkToFile,  // not bad: the link's target is rewritten, the link stays
};

}  // namespace

// Registering Kind lets QTest::addColumn<Kind> and QFETCH carry it through the data tables.
Q_DECLARE_METATYPE(Kind)

class TestFaultsInputs : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once, and init and cleanup around every data row of every test
    // function, so each row gets a fresh temporary tree.
    void initTestCase();
    void init();
    void cleanup();

    void recodeBatchWithBadEntry_data();
    void recodeBatchWithBadEntry();
    void bomBatchWithBadEntry_data();
    void bomBatchWithBadEntry();
    void servicesRefuseSpecialFiles_data();
    void servicesRefuseSpecialFiles();
    void searchOverHostileTree();
    void doubleClickOnBadEntry();
    void hundredMegabyteFileRecodedAndOpened();
    void systemErrorsInRussian_data();
    void systemErrorsInRussian();
    void serviceErrorsInRussian_data();
    void serviceErrorsInRussian();

private:
    // Creates the bad entry for `kind` and returns the path that the list holds for it.
    QString makeEntry(Kind kind, const QByteArray &content, qint64 bigSize);
    // Changes an entry found by a search, as another program might before the batch reaches it.
    bool changeAfterFind(Kind kind, const QString &path);
    // Builds paths under "work/" in the temporary folder; an empty name yields the work folder
    // with a trailing slash, which is how LongPath gets its base.
    QString work(const QString &name) const { return m_dir->filePath(QLatin1String("work/") + name); }

    // Held by pointer so init can make a new folder for each row and cleanup can destroy it after
    // the tree is gone.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_workDir;
    QString m_logPath;
};

void TestFaultsInputs::initTestCase()
{
    testsupport::prepareApp();
}

void TestFaultsInputs::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_workDir = m_dir->filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(m_workDir));
    m_logPath = m_dir->filePath(QStringLiteral("activity.log"));
    // The tabs write their log lines to this global path, so logMessages(m_logPath) sees only what
    // the current row produced.
    AppGlobals::instance()->logFilePath = m_logPath;
}

void TestFaultsInputs::cleanup()
{
    // Paths too long to be named whole defeat the temporary folder's own removal.
    QVERIFY(testsupport::removeTree(m_dir->path()));
    // The tree has already been removed by the helper, so destroying the QTemporaryDir here has
    // nothing left to delete.
    m_dir.reset();
}

QString TestFaultsInputs::makeEntry(Kind kind, const QByteArray &content, qint64 bigSize)
{
    switch (kind) {
    case Missing: return work(QStringLiteral("a-missing.txt"));
    case DeletedAfterFind:
    case ReplacedByFolderAfterFind:
    case ReplacedByFifoAfterFind:
        // The three "after Find" kinds start as ordinary files so a real search lists them;
        // changeAfterFind alters them only after the list is filled.
        return testsupport::writeBytes(work(QStringLiteral("a-changing.txt")), content)
            ? work(QStringLiteral("a-changing.txt"))
            : QString();
    case Folder:
        // The folder's name ends in ".txt" so a "*.txt" mask matches it, and inside.txt gives a
        // search a real file within it.
        return QDir().mkpath(work(QStringLiteral("a-folder.txt"))) &&
                testsupport::writeBytes(work(QStringLiteral("a-folder.txt/inside.txt")), content)
            ? work(QStringLiteral("a-folder.txt"))
            : QString();
    case Fifo: return makeFifo(work(QStringLiteral("a-fifo.txt"))) ? work(QStringLiteral("a-fifo.txt")) : QString();
    case LinkToFolder:
        // The link target is relative, so it resolves against the link's own folder and points at
        // work/real-folder.
        return QDir().mkpath(work(QStringLiteral("real-folder"))) &&
                testsupport::writeBytes(work(QStringLiteral("real-folder/inside.txt")), content) &&
                QFile::link(QStringLiteral("real-folder"), work(QStringLiteral("a-link-to-folder.txt")))
            ? work(QStringLiteral("a-link-to-folder.txt"))
            : QString();
    case LinkToFifo:
        return makeFifo(work(QStringLiteral("pipe"))) &&
                QFile::link(QStringLiteral("pipe"), work(QStringLiteral("a-link-to-fifo.txt")))
            ? work(QStringLiteral("a-link-to-fifo.txt"))
            : QString();
    case LinkToDevice:
        // Reading /dev/zero never ends; writing to /dev/null loses everything.
        return QFile::link(QStringLiteral("/dev/zero"), work(QStringLiteral("a-link-to-zero.txt")))
            ? work(QStringLiteral("a-link-to-zero.txt"))
            : QString();
    case DanglingLink:
        return QFile::link(QStringLiteral("nowhere.txt"), work(QStringLiteral("a-dangling.txt")))
            ? work(QStringLiteral("a-dangling.txt"))
            : QString();
    case LinkLoop:
        // Each link names the other, so resolving either one never reaches a file and the system
        // reports a loop.
        return QFile::link(QStringLiteral("a-loop-2.txt"), work(QStringLiteral("a-loop-1.txt"))) &&
                QFile::link(QStringLiteral("a-loop-1.txt"), work(QStringLiteral("a-loop-2.txt")))
            ? work(QStringLiteral("a-loop-1.txt"))
            : QString();
    case NonUtf8Name: {
        // "Привет.txt" saved in windows-1251, as such names come from Windows disks.
        const QByteArray raw = QFile::encodeName(m_workDir) + "/\xcf\xf0\xe8\xe2\xe5\xf2.txt";
        // POSIX open is used because it takes the byte path as it is.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return QString();
        const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
        ::close(fd);
        // The path returned is QFile::decodeName of those bytes, the same conversion a directory
        // listing goes through.
        return written ? QFile::decodeName(raw) : QString();
    }
    // The helper builds nested folders under the work folder; the rows that use it are labelled as
    // a path over 4096 bytes, and cleanup removes it with testsupport::removeTree.
    case LongPath: return testsupport::makeDeepFile(work(QString()), 4200, content);
    case BackupNameIsFolder:
        // The name the ".bak" backup would take is already a folder holding keep.txt, and the tree
        // check expects both to survive.
        return testsupport::writeBytes(work(QStringLiteral("a-backed-up.txt")), content) &&
                QDir().mkpath(work(QStringLiteral("a-backed-up.txt.bak"))) &&
                testsupport::writeBytes(work(QStringLiteral("a-backed-up.txt.bak/keep.txt")), "keep")
            ? work(QStringLiteral("a-backed-up.txt"))
            : QString();
    case TooBigForStrings:
        // Only the first bytes are written; the rest of bigSize comes from resize.
        return makeSparseFile(work(QStringLiteral("a-huge.txt")), content, bigSize) ? work(QStringLiteral("a-huge.txt"))
                                                                                    : QString();
    case LinkToFile:
        return testsupport::writeBytes(work(QStringLiteral("target.txt")), content) &&
                QFile::link(QStringLiteral("target.txt"), work(QStringLiteral("a-link.txt")))
            ? work(QStringLiteral("a-link.txt"))
            : QString();
    }
    // Reached only for a value outside the enum; the empty path makes the caller's
    // QVERIFY(!isEmpty) fail.
    return QString();
}

bool TestFaultsInputs::changeAfterFind(Kind kind, const QString &path)
{
    switch (kind) {
    // The list still holds this path after the file is removed, so the batch meets a stale entry.
    case DeletedAfterFind: return QFile::remove(path);
    case ReplacedByFolderAfterFind:
        // A folder under the same name, with a file in it so the folder is not empty.
        return QFile::remove(path) && QDir().mkpath(path) &&
            testsupport::writeBytes(path + QLatin1String("/inside.txt"), "inside");
    case ReplacedByFifoAfterFind: return QFile::remove(path) && makeFifo(path);
    // Kinds that are not changed after the search report success so the caller's QVERIFY passes.
    default: return true;
    }
}

void TestFaultsInputs::recodeBatchWithBadEntry_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("withBackup");

    // Fourteen kinds, each added twice below, make 28 rows; the two kinds added after the loop
    // bring the table to 30.
    const QList<QPair<const char *, Kind>> kinds = {
        {"missing", Missing},
        {"deleted after Find", DeletedAfterFind},
        {"replaced by a folder after Find", ReplacedByFolderAfterFind},
        {"replaced by a FIFO after Find", ReplacedByFifoAfterFind},
        {"folder", Folder},
        {"FIFO", Fifo},
        {"link to a folder", LinkToFolder},
        {"link to a FIFO", LinkToFifo},
        {"link to /dev/zero", LinkToDevice},
        {"dangling link", DanglingLink},
        {"link loop", LinkLoop},
        {"name not valid UTF-8", NonUtf8Name},
        {"path over 4096 bytes", LongPath},
        {"link to a file", LinkToFile},
    };
    for (const auto &kind : kinds) {
        // The label is passed through "%s" so the row name is not read as a format string.
        QTest::addRow("%s", kind.first) << kind.second << false;
        QTest::addRow("%s, with backup", kind.first) << kind.second << true;
    }
    // The folder under the backup's name only matters when a backup is asked for, so no row
    // without one is added.
    QTest::newRow("backup name taken by a folder, with backup") << BackupNameIsFolder << true;
    // A backup of it would be a 1.1 GiB copy; the file is refused by the read that follows.
    QTest::newRow("1.1 GiB, more than a string holds") << TooBigForStrings << false;
}

void TestFaultsInputs::recodeBatchWithBadEntry()
{
    QFETCH(Kind, kind);
    QFETCH(bool, withBackup);

    RecodeFilesTab tab;
    tab.ui->fromCharsetCombo->setCurrentText(QStringLiteral("cp866"));
    tab.ui->saveCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
    tab.ui->saveOriginalCheckbox->setChecked(withBackup);
    tab.ui->originExtensionCombo->setCurrentText(QStringLiteral(".bak"));

    // 1100 MiB is 1,153,433,600 bytes; only TooBigForStrings reads bigSize, and the other kinds
    // ignore it.
    const QString bad = makeEntry(kind, cp866Text(), 1100 * 1024 * 1024);
    QVERIFY(!bad.isEmpty());
    const QString good = work(QStringLiteral("z-good.txt"));
    QVERIFY(testsupport::writeBytes(good, cp866Text()));
    const bool viaFind =
        kind == DeletedAfterFind || kind == ReplacedByFolderAfterFind || kind == ReplacedByFifoAfterFind;
    if (viaFind) {
        tab.ui->pathEdit->setText(m_workDir);
        tab.ui->maskEdit->setText(QStringLiteral("*.txt"));
        tab.ui->findButton->click();
        // The "a-" and "z-" prefixes fix the list's order, so the bad entry is processed before
        // the good one.
        QCOMPARE(tab.filesModel->stringList(), (QStringList{bad, good}));
        QVERIFY(changeAfterFind(kind, bad));
    } else {
        // The list is filled directly because a search would not list most of these entries, as
        // searchOverHostileTree shows.
        tab.filesModel->setStringList({bad, good});
    }
    // The snapshot is taken after all setup, so the comparison at the end sees only what the batch
    // did.
    const TreeSnapshot before = testsupport::snapshotTree(m_workDir);

    const BatchRun run = testsupport::runBatch(tab, tab.ui->recodeButton);

    // The good file is recoded, backed up when asked, and logged.
    const QString log = QStringLiteral("Изменена кодировка с cp866 на utf-8, файл: %1");
    QCOMPARE(testsupport::readBytes(good), utf8Text());
    // Names in this list may differ between snapshots; any other difference fails the row.
    QStringList changed{QStringLiteral("z-good.txt")};
    if (withBackup) {
        QCOMPARE(testsupport::readBytes(good + QLatin1String(".bak")), cp866Text());
        changed << QStringLiteral("z-good.txt.bak");
    }

    // A name that is not UTF-8 is an ordinary file: it is recoded and backed up like the good one,
    // and only its log line goes through readableFileNames.
    if (kind == NonUtf8Name) {
        QVERIFY(run.rows.isEmpty());
        QCOMPARE(run.statuses.last(), kRecodeAllDone);
        QVERIFY(run.boxes.isEmpty());
        QCOMPARE(testsupport::logMessages(m_logPath), (QStringList{readableFileNames(log.arg(bad)), log.arg(good)}));
        QCOMPARE(testsupport::readBytes(bad), utf8Text());
        changed << QFileInfo(bad).fileName();
        if (withBackup) {
            QCOMPARE(testsupport::readBytes(bad + QLatin1String(".bak")), cp866Text());
            changed << QFileInfo(bad).fileName() + QLatin1String(".bak");
        }
    } else if (kind == LinkToFile) {
        QVERIFY(run.rows.isEmpty());
        QCOMPARE(run.statuses.last(), kRecodeAllDone);
        QVERIFY(run.boxes.isEmpty());
        QCOMPARE(testsupport::logMessages(m_logPath), (QStringList{log.arg(bad), log.arg(good)}));
        QVERIFY(QFileInfo(bad).isSymLink());
        QCOMPARE(testsupport::readBytes(work(QStringLiteral("target.txt"))), utf8Text());
        changed << QStringLiteral("target.txt");
        if (withBackup) {
            QVERIFY(!QFileInfo(bad + QLatin1String(".bak")).isSymLink());
            QCOMPARE(testsupport::readBytes(bad + QLatin1String(".bak")), cp866Text());
            changed << QStringLiteral("a-link.txt.bak");
        }
    } else {
        // Every other kind leaves exactly one failed row, the bad path, and the same status and
        // box text built from recodeSomeFailed(1, 2).
        QCOMPARE(run.rows, QStringList{bad});
        QCOMPARE(run.statuses.last(), recodeSomeFailed(1, 2));
        QCOMPARE(run.boxes, QStringList{recodeSomeFailed(1, 2)});
        // A file that can't be read is refused before any backup is tried.
        QCOMPARE(run.statuses.contains(kBackupFailed.arg(bad)), withBackup && kind == BackupNameIsFolder);
        const QStringList lines = testsupport::logMessages(m_logPath);
        // One line for each listed entry: the failure with its reason first, then the good file's
        // success line.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.first().startsWith(QStringLiteral("Не удалось перекодировать файл %1: ").arg(bad)),
                 qPrintable(lines.first()));
        QCOMPARE(lines.last(), log.arg(good));
    }

    // Nothing else on disk changed, appeared or went away.
    const QStringList differences =
        testsupport::treeDifferencesApartFrom(before, testsupport::snapshotTree(m_workDir), changed);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1String("; "))));
}

void TestFaultsInputs::bomBatchWithBadEntry_data()
{
    QTest::addColumn<Kind>("kind");
    // The bad entry's log line is checked only for its start, so the system's reason after it may
    // vary.
    QTest::addColumn<QString>("outcome");  // how the bad entry's log line's outcome starts

    const QString failed = QStringLiteral("Ошибка: ");
    QTest::newRow("missing") << Missing << failed + kNoSuchFile;
    QTest::newRow("deleted after Find") << DeletedAfterFind << failed + kNoSuchFile;
    QTest::newRow("replaced by a folder after Find") << ReplacedByFolderAfterFind << failed + kCannotOpen;
    QTest::newRow("replaced by a FIFO after Find") << ReplacedByFifoAfterFind << failed + kCannotOpen;
    QTest::newRow("folder") << Folder << failed + kCannotOpen;
    QTest::newRow("FIFO") << Fifo << failed + kCannotOpen;
    QTest::newRow("link to a folder") << LinkToFolder << failed + kCannotOpen;
    QTest::newRow("link to a FIFO") << LinkToFifo << failed + kCannotOpen;
    QTest::newRow("link to /dev/zero") << LinkToDevice << failed + kCannotOpen;
    QTest::newRow("dangling link") << DanglingLink << failed + kNoSuchFile;
    QTest::newRow("link loop") << LinkLoop << failed + kNoSuchFile;
    QTest::newRow("name not valid UTF-8") << NonUtf8Name << kBomRemoved;
    // Only the prefix is fixed here; the reason the system gives for the long path is not pinned
    // down.
    QTest::newRow("path over 4096 bytes") << LongPath << failed;
    // Moved piece by piece: no size is too big.
    QTest::newRow("2.1 GiB, more than a byte array holds") << TooBigForStrings << kBomRemoved;
    QTest::newRow("link to a file") << LinkToFile << kBomRemoved;
}

void TestFaultsInputs::bomBatchWithBadEntry()
{
    QFETCH(Kind, kind);
    QFETCH(QString, outcome);

    RemoveBomTab tab;
    const QByteArray marked = kBom + utf8Text();
    // 2 * 1,073,741,824 + 104,857,600 = 2,252,341,248 bytes, with the BOM and the text at the
    // front and zeros after.
    const QString bad = makeEntry(kind, marked, 2 * kGiB + 100 * 1024 * 1024);
    QVERIFY(!bad.isEmpty());
    const QString good = work(QStringLiteral("z-good.txt"));
    QVERIFY(testsupport::writeBytes(good, marked));
    const bool viaFind =
        kind == DeletedAfterFind || kind == ReplacedByFolderAfterFind || kind == ReplacedByFifoAfterFind;
    if (viaFind) {
        tab.ui->pathEdit->setText(m_workDir);
        // Both files start with the BOM, so this tab's search must list exactly the bad and the
        // good file.
        tab.ui->findButton->click();
        QCOMPARE(tab.filesModel->stringList(), (QStringList{bad, good}));
        QVERIFY(changeAfterFind(kind, bad));
    } else {
        tab.filesModel->setStringList({bad, good});
    }
    const TreeSnapshot before = testsupport::snapshotTree(m_workDir);

    const BatchRun run = testsupport::runBatch(tab, tab.ui->removeBomButton);

    QCOMPARE(testsupport::readBytes(good), utf8Text());
    const QStringList messages = testsupport::logMessages(m_logPath);
    // Exactly two lines: the BOM tab logs a line for every entry, whether it failed or not.
    QCOMPARE(messages.size(), 2);
    const QString prefix = QStringLiteral("Удаление BOM у файла %1: ");
    // A name that is not UTF-8 is logged readably, its charset named right after it.
    QVERIFY2(messages.at(0).startsWith(readableFileNames(prefix.arg(bad)) + outcome), qPrintable(messages.at(0)));
    QCOMPARE(messages.at(1), prefix.arg(good) + kBomRemoved);

    QStringList changed{QStringLiteral("z-good.txt")};
    if (kind == NonUtf8Name) {
        QVERIFY(run.rows.isEmpty());
        // A name that is not UTF-8 has its BOM removed like any other file, and no row or box is
        // shown.
        QCOMPARE(run.statuses.last(), QStringLiteral("Все файлы успешно обработаны!"));
        QVERIFY(run.boxes.isEmpty());
        QCOMPARE(testsupport::readBytes(bad), utf8Text());
        changed << QFileInfo(bad).fileName();
    } else if (kind == TooBigForStrings) {
        QVERIFY(run.rows.isEmpty());
        QCOMPARE(run.statuses.last(), QStringLiteral("Все файлы успешно обработаны!"));
        // Only the three BOM bytes go: 2,252,341,248 - 3 = 2,252,341,245 bytes remain.
        QCOMPARE(QFileInfo(bad).size(), 2 * kGiB + 100 * 1024 * 1024 - 3);
        QFile moved(bad);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        // Reading one byte past the text must give a zero, showing the text moved to the start and
        // the sparse tail followed it.
        QCOMPARE(moved.read(utf8Text().size() + 1), utf8Text() + '\0');
        changed << QFileInfo(bad).fileName();
    } else if (kind == LinkToFile) {
        QVERIFY(run.rows.isEmpty());
        QCOMPARE(run.statuses.last(), QStringLiteral("Все файлы успешно обработаны!"));
        QVERIFY(run.boxes.isEmpty());
        // As in the recode test, the link stays and its target loses the mark.
        QVERIFY(QFileInfo(bad).isSymLink());
        QCOMPARE(testsupport::readBytes(work(QStringLiteral("target.txt"))), utf8Text());
        changed << QStringLiteral("target.txt");
    } else {
        QCOMPARE(run.rows, QStringList{bad});
        // The status is built with the log file's path, while the box text takes only the counts.
        QCOMPARE(run.statuses.last(), bomSomeFailedStatus(1, 2, AppGlobals::instance()->logFilePath));
        QCOMPARE(run.boxes, QStringList{bomSomeFailed(1, 2)});
    }

    const QStringList differences =
        testsupport::treeDifferencesApartFrom(before, testsupport::snapshotTree(m_workDir), changed);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1String("; "))));
}

void TestFaultsInputs::servicesRefuseSpecialFiles_data()
{
    QTest::addColumn<Kind>("kind");
    // Each of these either blocks on open or read, or is not a regular file at all.
    QTest::newRow("FIFO") << Fifo;
    QTest::newRow("link to a FIFO") << LinkToFifo;
    QTest::newRow("link to /dev/zero") << LinkToDevice;
    QTest::newRow("folder") << Folder;
}

void TestFaultsInputs::servicesRefuseSpecialFiles()
{
    QFETCH(Kind, kind);
    // The contents and size matter only to kinds that hold a file; FIFOs, devices and the folder
    // ignore them.
    const QString path = makeEntry(kind, "content", 0);
    QVERIFY(!path.isEmpty());
    const TreeSnapshot before = testsupport::snapshotTree(m_workDir);

    // Each call in a child of its own: one that waits for the other end of a pipe, or reads
    // an endless device, is ended by the alarm and shows as a signal instead of a hang.
    const QList<QPair<const char *, std::function<QStringList()>>> calls = {
        {"readTextFile",
         [&]() {
             // Each call is reduced to one string, "ok" on success or its error text, so the child
             // can report it.
             const TextFileReadResult result = readTextFile(path, QStringLiteral("utf-8"));
             return QStringList{result.ok ? QStringLiteral("ok") : result.errorString};
         }},
        {"writeTextFile",
         [&]() {
             const TextFileWriteResult result =
                 writeTextFile(path, QStringLiteral("текст"), QStringLiteral("utf-8"), false);
             return QStringList{result.ok ? QStringLiteral("ok") : result.errorString};
         }},
        {"hasUtf8Bom",
         [&]() { return QStringList{hasUtf8Bom(path) ? QStringLiteral("ok") : QStringLiteral("no mark")}; }},
        {"removeUtf8Bom",
         [&]() {
             const BomRemovalResult result = removeUtf8Bom(path);
             return QStringList{result.ok ? QStringLiteral("ok") : result.message};
         }},
        {"writeLog",
         [&]() {
             // Pointing the log at the special file itself; this runs in the child, so the
             // parent's log path is left as init set it.
             AppGlobals::instance()->logFilePath = path;
             writeLog(QStringLiteral("строка"));
             // writeLog returns nothing, so this only proves the call came back.
             return QStringList{QStringLiteral("returned")};
         }},
    };
    const QString report = m_dir->filePath(QStringLiteral("report"));
    for (const auto &call : calls) {
        int code = -1;
        // A child that must be ended by the alarm exits with a nonzero code, which fails the check
        // below.
        const QStringList outcome = testsupport::runReportingChild({}, report, call.second, &code, 10);
        QVERIFY2(code == 0,
                 qPrintable(QStringLiteral("%1 did not return (exit %2)").arg(QLatin1String(call.first)).arg(code)));
        QCOMPARE(outcome.size(), 1);
        // writeLog has no result to judge; the tree check at the end covers what it did.
        if (qstrcmp(call.first, "writeLog") == 0)
            continue;
        // None of the services may report success on a FIFO, a device or a folder.
        QVERIFY2(outcome.first() != QLatin1String("ok"), call.first);
        // hasUtf8Bom answers "no mark" rather than an error text, so only the other services must
        // carry a non-empty message.
        if (qstrcmp(call.first, "hasUtf8Bom") != 0)
            QVERIFY2(!outcome.first().isEmpty(), call.first);
    }
    // Nothing at all may change, including the FIFOs and the folder's contents.
    const QStringList differences = testsupport::treeDifferences(before, testsupport::snapshotTree(m_workDir));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1String("; "))));
}

void TestFaultsInputs::searchOverHostileTree()
{
    // Every kind of bad entry in one folder, plus three regular files (one named in
    // windows-1251); a search lists only the regular files, and changes nothing.
    const QByteArray marked = kBom + utf8Text();
    // Every kind is created with BOM-marked contents, so the BOM tab's search would list any of
    // them that counted as a regular file.
    for (Kind kind : {Folder, Fifo, LinkToFolder, LinkToFifo, LinkToDevice, DanglingLink, LinkLoop, NonUtf8Name,
                      LongPath, LinkToFile})
        QVERIFY(!makeEntry(kind, marked, 0).isEmpty());
    // A link to the folder itself: a search that descended through folder links would visit the
    // tree again and again.
    QVERIFY(QFile::link(QStringLiteral("."), work(QStringLiteral("self"))));
    QVERIFY(testsupport::writeBytes(work(QStringLiteral("plain.txt")), utf8Text()));
    QVERIFY(testsupport::writeBytes(work(QStringLiteral("marked.txt")), marked));
    const TreeSnapshot before = testsupport::snapshotTree(m_workDir);
    const QString folder = m_workDir + QLatin1Char('/');

    RecodeFilesTab recodeTab;
    recodeTab.ui->pathEdit->setText(m_workDir);
    recodeTab.ui->maskEdit->setText(QStringLiteral("*"));
    recodeTab.ui->findButton->click();
    // Only regular files reached through real folders are listed; real-folder/inside.txt appears
    // but not through a-link-to-folder.txt, and the link to target.txt is not listed beside its
    // target.
    QStringList expected{folder + QStringLiteral("a-folder.txt/inside.txt"),
                         folder + QStringLiteral("marked.txt"),
                         folder + QStringLiteral("plain.txt"),
                         folder + QStringLiteral("real-folder/inside.txt"),
                         folder + QStringLiteral("target.txt"),
                         folder + QFile::decodeName("\xcf\xf0\xe8\xe2\xe5\xf2.txt")};
    // The list is compared in case-sensitive sorted order, the order the tab's search produces.
    expected.sort(Qt::CaseSensitive);
    QCOMPARE(recodeTab.filesModel->stringList(), expected);

    RemoveBomTab bomTab;
    bomTab.ui->pathEdit->setText(m_workDir);
    bomTab.ui->findButton->click();
    // Every other expected file was written with kBom in front.
    expected.removeOne(folder + QStringLiteral("plain.txt"));  // the one file without the mark
    QCOMPARE(bomTab.filesModel->stringList(), expected);

    const QStringList differences = testsupport::treeDifferences(before, testsupport::snapshotTree(m_workDir));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1String("; "))));
}

void TestFaultsInputs::doubleClickOnBadEntry()
{
    // Opening a FIFO, a folder or a missing file into the editor fails with the critical box.
    MainWindow window(m_dir->filePath(QStringLiteral("velquin.ini")));
    // The three paths hold nothing to open: a FIFO, a folder and a name with no file.
    const QString fifo = makeEntry(Fifo, QByteArray(), 0);
    const QString folder = makeEntry(Folder, "x", 0);
    const QString missing = makeEntry(Missing, QByteArray(), 0);
    // Text set beforehand, so the check below shows a failed open leaves the editor as it was.
    window.recodeTextTab->setFromText(QStringLiteral("как было"));
    for (const QString &path : {fifo, folder, missing}) {
        // A fresh ScriptedDialogs for each path, so boxTexts holds only that path's box.
        testsupport::ScriptedDialogs boxes;
        // Emitting the tab's signal directly stands for a double-click on a listed file; the main
        // window handles it.
        emit window.recodeFilesTab->recodeFile(path, QStringLiteral("cp866"));
        QCOMPARE(boxes.boxTexts().size(), 1);
        QVERIFY2(boxes.boxTexts().first().startsWith(QStringLiteral("Не удалось открыть файл %1. Ошибка: ").arg(path)),
                 qPrintable(boxes.boxTexts().first()));
        // The status bar must show the same text as the box.
        QCOMPARE(window.ui->statusBar->currentMessage(), boxes.boxTexts().first());
        QCOMPARE(window.recodeTextTab->ui->fromTextEdit->toPlainText(), QStringLiteral("как было"));
    }
}

void TestFaultsInputs::hundredMegabyteFileRecodedAndOpened()
{
    const QString path = work(QStringLiteral("big.txt"));
    QByteArray content;
    // Lines are 78 bytes: 14 of cp866 text with CR LF replaced by 66 ASCII bytes ending in LF;
    // 1,344,329 of them make 104,857,662 bytes, 62 past 100 MiB, within the 200 reserved.
    content.reserve(100 * 1024 * 1024 + 200);
    // Line feeds only: the editor keeps no carriage returns of its own.
    const QByteArray line =
        cp866Text().replace("\r\n", " 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ\n");
    while (content.size() < 100 * 1024 * 1024)
        content += line;
    QVERIFY(testsupport::writeBytes(path, content));
    // The expected text is decoded before the batch rewrites the file, and the 100 MB array is
    // then freed.
    const QString text = codecForCharset(QStringLiteral("cp866"))->toUnicode(content);
    content = QByteArray();

    MainWindow window(m_dir->filePath(QStringLiteral("velquin.ini")));
    window.show();
    window.recodeFilesTab->ui->fromCharsetCombo->setCurrentText(QStringLiteral("cp866"));
    window.recodeFilesTab->ui->saveCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
    window.recodeFilesTab->filesModel->setStringList({path});
    const BatchRun run = testsupport::runBatch(*window.recodeFilesTab, window.recodeFilesTab->ui->recodeButton);
    QCOMPARE(run.statuses.last(), kRecodeAllDone);
    QVERIFY(run.rows.isEmpty());
    // The whole file must equal the decoded text in UTF-8, byte for byte.
    QVERIFY(testsupport::readBytes(path) == text.toUtf8());

    testsupport::ScriptedDialogs boxes;
    // The file is now UTF-8, so it is opened as such; no box may appear.
    emit window.recodeFilesTab->recodeFile(path, QStringLiteral("utf-8"));
    QVERIFY(boxes.boxTexts().isEmpty());
    QCOMPARE(window.ui->statusBar->currentMessage(),
             QStringLiteral("Открыт файл %1 в кодировке %2").arg(path, QStringLiteral("utf-8")));
    // Opening a file switches the window to the text tab.
    QCOMPARE(window.ui->tabWidget->currentWidget(), window.recodeTextTab);
    const QString shown = window.recodeTextTab->ui->fromTextEdit->toPlainText();
    // Comparing sizes first reports a mismatch by length before the full text comparison.
    QCOMPARE(shown.size(), text.size());
    QVERIFY(shown == text);
}

QTEST_MAIN(TestFaultsInputs)
void TestFaultsInputs::systemErrorsInRussian_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ENOENT") << ENOENT << kOsNoSuchFile;
    QTest::newRow("EACCES") << EACCES << kOsDenied;
    QTest::newRow("ENOSPC") << ENOSPC << kOsNoSpace;
    QTest::newRow("EFBIG") << EFBIG << kOsTooLarge;
    QTest::newRow("EISDIR") << EISDIR << kOsIsFolder;
    QTest::newRow("EROFS") << EROFS << QStringLiteral("Файловая система доступна только для чтения");
    QTest::newRow("EMFILE") << EMFILE << QStringLiteral("Слишком много открытых файлов");
    // The expected ENFILE text begins with the whole EMFILE text, so the two must be told apart
    // and not matched by prefix.
    QTest::newRow("ENFILE, which ends like EMFILE")
        << ENFILE << QStringLiteral("Слишком много открытых файлов в системе");
    QTest::newRow("EDQUOT") << EDQUOT << QStringLiteral("Превышена дисковая квота");
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << QStringLiteral("Слишком длинное имя файла");
}

void TestFaultsInputs::systemErrorsInRussian()
{
    QFETCH(int, number);
    QFETCH(QString, expected);

    // The number is mapped straight to the program's Russian text.
    QCOMPARE(russianSystemError(number), expected);
    // Qt writes the system's message into a file's error text in the locale's language, or in
    // fixed English for a few numbers; the program's text replaces it in every locale here.
    const QByteArray oldLocale = std::setlocale(LC_ALL, nullptr);
    for (const char *locale : {"C", "C.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8"}) {
        // Locales not installed on the machine are skipped.
        if (!std::setlocale(LC_ALL, locale))
            continue;
        // Qt's text for the error number in the locale just set, as a file's error string would
        // carry it.
        const QString native = qt_error_string(number);
        QCOMPARE(russianFileError(native), expected);
        // With text in front of the system message, only the message part is replaced.
        QCOMPARE(russianFileError(QStringLiteral("Cannot open for output: ") + native),
                 QStringLiteral("Cannot open for output: ") + expected);
    }
    // Restores the locale saved before the loop, so later tests run under it.
    std::setlocale(LC_ALL, oldLocale.constData());
    // A text without a system message stays as it is.
    QCOMPARE(russianFileError(QStringLiteral("Файл доступен только для чтения")),
             QStringLiteral("Файл доступен только для чтения"));
    // An empty error text stays empty.
    QCOMPARE(russianFileError(QString()), QString());
}

void TestFaultsInputs::serviceErrorsInRussian_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("expected");

    QTest::newRow("readTextFile, missing") << "readTextFile" << kOsNoSuchFile;
    QTest::newRow("readFileContent, missing") << "readFileContent" << kOsNoSuchFile;
    QTest::newRow("writeTextFile, missing folder") << "writeTextFile" << kOsNoSuchFile;
    // A folder given to removeUtf8Bom yields the "cannot open" text followed by the folder
    // message.
    QTest::newRow("removeUtf8Bom, folder") << "removeUtf8Bom" << kCannotOpen + kOsIsFolder;
}

void TestFaultsInputs::serviceErrorsInRussian()
{
    QFETCH(QString, service);
    QFETCH(QString, expected);

    // The parent folder does not exist either, so even writeTextFile, which would create the file,
    // gets "no such file".
    const QString missing = m_workDir + QStringLiteral("/nowhere/missing.txt");
    QString error;
    if (service == QLatin1String("readTextFile"))
        error = readTextFile(missing, QStringLiteral("utf-8")).errorString;
    else if (service == QLatin1String("readFileContent"))
        error = readFileContent(missing).errorString;
    else if (service == QLatin1String("writeTextFile"))
        error = writeTextFile(missing, QStringLiteral("текст"), QStringLiteral("utf-8"), false).errorString;
    else
        error = removeUtf8Bom(m_workDir).message;
    QCOMPARE(error, expected);
}

#include "tst_faults_inputs.moc"
