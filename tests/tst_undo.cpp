/*
 * Exercises undo of the last file batch through MainWindow::undoLastFileOperation. Each
 * undoAfterBatch row writes two files with an old time and runs one kind of batch. The batch goes
 * through a tab's model and button, or, for renames, straight through a BatchSession and
 * RenameBatch. That window is then destroyed and a fresh one undoes with ScriptedDialogs answering
 * the question. Every test gets its own temporary folder holding the settings and the log, and the
 * batch journal and lock sit beside that log. The remaining tests cover a batch refused while
 * another holds the lock, and a run that changes nothing leaving the earlier undo in place.
 */
#include "app/mainwindow.h"
#include "tabs/recodefilestab.h"
#include "tabs/removebomtab.h"
#include "text/appglobals.h"
#include "text/apppaths.h"
#include "text/batchlock.h"
#include "text/batchsession.h"
#include "text/renamebatch.h"
#include "ui_mainwindow.h"
#include "ui_recodefilestab.h"
#include "ui_removebomtab.h"

#include "testsupport/faultsupport.h"
#include "testsupport/scripteddialogs.h"
#include "testsupport/testsupport.h"

#include <QStringListModel>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::encoded;
using testsupport::FileState;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// Cyrillic text, so its koi8-r, windows-1251 and UTF-8 bytes all differ and every recode really
// changes the file, which the check after the batch requires.
const QString kProse = QStringLiteral(
    "Съешь же ещё этих мягких французских булок, да выпей чаю. Широкая электрификация южных губерний даст "
    "мощный толчок подъёму сельского хозяйства.\n");
// Put ahead of UTF-8 prose, so that the remove-BOM batch has something to take off.
const QByteArray kMark("\xEF\xBB\xBF");
// A fixed past time with a nonzero nanosecond part: a restore that kept only the current time, or
// only whole seconds, would not match the FileState taken before the batch.
const timespec kOldTime = {1000000000, 123456789};

// Sets both the access and the modification time, in that order, to kOldTime; flags 0 follows a
// symlink to its target.
void setOldTime(const QString &path)
{
    const timespec times[2] = {kOldTime, kOldTime};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

// Passed through the data table as an int. Rename alone bypasses the window's tabs.
enum Batch { RecodeExact, RecodeLookAlikes, RemoveMark, Rename };

}  // namespace

// Undo of the last batch from the window's menu: every file back byte for byte with its time,
// after a restart too, and files changed since the batch left alone with the reason.
class TestUndo : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each gets an empty folder and the
    // log, journal and lock of an earlier row are never seen.
    void init();
    void cleanup();
    void undoAfterBatch_data();
    void undoAfterBatch();
    void secondBatchRefusedWhileOneRuns();
    void batchThatChangesNothingKeepsLastUndo();

private:
    QScopedPointer<QTemporaryDir> m_dir;
    // Both windows of a row use this one file, so the window made after the "restart" sees the
    // same settings.
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("velquin.ini")); }
};

void TestUndo::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    testsupport::prepareApp(m_dir->filePath(QStringLiteral("velquin.log")));
}

void TestUndo::cleanup()
{
    m_dir.reset();
}

// Only recode and mark removal get a row where a file is edited between the batch and the undo.
void TestUndo::undoAfterBatch_data()
{
    QTest::addColumn<int>("batch");
    QTest::addColumn<bool>("changedAfter");  // the second file is edited between batch and undo

    QTest::newRow("recode, exact") << int(RecodeExact) << false;
    QTest::newRow("recode, with look-alikes") << int(RecodeLookAlikes) << false;
    QTest::newRow("remove BOM") << int(RemoveMark) << false;
    QTest::newRow("renames") << int(Rename) << false;
    QTest::newRow("recode, a file changed since") << int(RecodeExact) << true;
    QTest::newRow("remove BOM, a file changed since") << int(RemoveMark) << true;
}

void TestUndo::undoAfterBatch()
{
    QFETCH(int, batch);
    QFETCH(bool, changedAfter);

    const QString work = m_dir->filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(work));
    QStringList files;
    QByteArray original;
    switch (batch) {
    case RecodeExact: original = encoded(kProse, "koi8-r"); break;
    // «№» has no koi8-r letter; a look-alike takes its place, so the original must be kept.
    case RecodeLookAlikes: original = encoded(kProse + QStringLiteral("Дом №5\n"), "windows-1251"); break;
    case RemoveMark: original = kMark + kProse.toUtf8(); break;
    // The bytes stay the same in a rename; only the names change.
    case Rename: original = "content"; break;
    }
    // Two files, so that one can be edited by hand while the other must still come back.
    for (int i = 0; i < 2; ++i) {
        QString name = QStringLiteral("file%1.txt").arg(i);
        // The cp866 bytes of a Cyrillic name, which are not UTF-8, so the rename batch has a name
        // to change.
        if (batch == Rename)
            name = QFile::decodeName(encoded(QStringLiteral("Документ%1.txt").arg(i), "cp866"));
        files.append(work + QLatin1Char('/') + name);
        QVERIFY(writeBytes(files.last(), original));
        // Set after writing, so the undo must bring the old time back rather than leave the time
        // of the write.
        setOldTime(files.last());
    }
    // Taken after the time is set, so the comparison after undo includes it.
    QList<FileState> before;
    for (const QString &file : files)
        before.append(FileState::of(file));

    {
        // Scoped, so this window is gone before the undo, as after a restart.
        MainWindow window(settingsPath());
        if (batch == Rename) {
            // Opened at the same place beside the log that the window looks in, so the window's
            // undo finds the journal this session writes.
            BatchSession session(placesBesideLog(AppGlobals::instance()->logFilePath));
            QVERIFY(session.start(BatchJournalContents::Rename));
            RenameBatch renames;
            renames.setRecorder(session.recorder());
            for (const QString &file : files)
                QCOMPARE(int(renames.rename(file).kind), int(FileOutcome::Done));
        } else if (batch == RemoveMark) {
            window.removeBomTab->filesModel->setStringList(files);
            testsupport::runBatch(*window.removeBomTab, window.removeBomTab->ui->removeBomButton);
        } else {
            RecodeFilesTab *tab = window.recodeFilesTab;
            tab->ui->fromCharsetCombo->setCurrentText(batch == RecodeExact ? "koi8-r" : "windows-1251");
            tab->ui->saveCharsetCombo->setCurrentText(batch == RecodeExact ? "utf-8" : "koi8-r");
            tab->ui->lookAlikesCheckbox->setChecked(batch == RecodeLookAlikes);
            tab->filesModel->setStringList(files);
            testsupport::runBatch(*tab, tab->ui->recodeButton);
        }
        // Proves each batch did change every file; otherwise a later match with `before` would
        // prove nothing.
        for (const QString &file : files)
            QVERIFY2(batch == Rename ? !QFile::exists(file) : readBytes(file) != original, qPrintable(file));
    }
    if (changedAfter) {
        QVERIFY(writeBytes(files.at(1), "edited by hand"));
    }

    // A new window, as after a restart: the journal is all it has.
    MainWindow window(settingsPath());
    // Answers yes to the one confirmation question that the undo asks.
    testsupport::ScriptedDialogs dialogs;
    dialogs.answerQuestion(true);
    window.undoLastFileOperation();
    QCOMPARE(dialogs.requestsOf(DialogRequest::Question).size(), 1);

    // The untouched file must match its earlier state, time included, even when the other file was
    // edited.
    QVERIFY(FileState::of(files.at(0)) == before.at(0));
    if (changedAfter) {
        QCOMPARE(readBytes(files.at(1)), QByteArray("edited by hand"));
        // The edited file is kept as it is and reported in exactly one warning whose details name
        // its path.
        QCOMPARE(dialogs.requestsOf(DialogRequest::Warning).size(), 1);
        QVERIFY2(dialogs.requestsOf(DialogRequest::Warning).first().details.contains(files.at(1)),
                 qPrintable(dialogs.requestsOf(DialogRequest::Warning).first().details));
    } else {
        QVERIFY(FileState::of(files.at(1)) == before.at(1));
        QCOMPARE(dialogs.requestsOf(DialogRequest::Warning).size(), 0);
    }
    // A second undo has nothing left to do and asks nothing.
    window.undoLastFileOperation();
    // Still one question: the second call found nothing to undo and asked nothing.
    QCOMPARE(dialogs.requestsOf(DialogRequest::Question).size(), 1);
    QCOMPARE(window.statusText->text(), QStringLiteral("Нечего отменять"));
}

// A lock held elsewhere makes the recode refuse to start, leaves the file untouched and says why
// in the status.
void TestUndo::secondBatchRefusedWhileOneRuns()
{
    const QString file = m_dir->filePath(QStringLiteral("file.txt"));
    QVERIFY(writeBytes(file, encoded(kProse, "koi8-r")));
    const FileState before = FileState::of(file);
    // Another batch (velquin-cli, another window) holds the lock.
    BatchLock other(placesBesideLog(AppGlobals::instance()->logFilePath).lockPath);
    QVERIFY(other.tryAcquire());

    MainWindow window(settingsPath());
    window.recodeFilesTab->filesModel->setStringList({file});
    const testsupport::BatchRun run =
        testsupport::runBatch(*window.recodeFilesTab, window.recodeFilesTab->ui->recodeButton);
    QVERIFY(FileState::of(file) == before);
    // The refused run still lists the file once in its rows.
    QCOMPARE(run.rows, QStringList{file});
    QVERIFY2(run.statuses.last().startsWith(QStringLiteral("Перекодировка не начата: Уже идёт другая пакетная операция")),
             qPrintable(run.statuses.last()));
}

// A run that changes nothing must not replace the journal of the run before it.
void TestUndo::batchThatChangesNothingKeepsLastUndo()
{
    const QString file = m_dir->filePath(QStringLiteral("file.txt"));
    const QByteArray original = encoded(kProse, "koi8-r");
    QVERIFY(writeBytes(file, original));
    setOldTime(file);
    const FileState before = FileState::of(file);

    MainWindow window(settingsPath());
    RecodeFilesTab *tab = window.recodeFilesTab;
    tab->filesModel->setStringList({file});
    // Relies on the tab's default charsets turning this koi8-r text into UTF-8, as the next check
    // shows.
    testsupport::runBatch(*tab, tab->ui->recodeButton);
    QCOMPARE(readBytes(file), kProse.toUtf8());
    // A second run finds the file in utf-8 already and changes nothing.
    tab->filesModel->setStringList({file});
    const testsupport::BatchRun second = testsupport::runBatch(*tab, tab->ui->recodeButton);
    // The second run lists no file: it found nothing to change.
    QCOMPARE(second.rows, QStringList());
    QCOMPARE(readBytes(file), kProse.toUtf8());

    testsupport::ScriptedDialogs dialogs;
    dialogs.answerQuestion(true);
    window.undoLastFileOperation();
    // The undo goes back past both runs, to the koi8-r bytes and the old time, so the empty run
    // left the first run's journal in place.
    QVERIFY(FileState::of(file) == before);
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
