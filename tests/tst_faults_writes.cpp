// Writes that fail: a disk that fills up after a file was opened (a file-size limit in a child
// process; SIGXFSZ ignored, so the write reports EFBIG), and files or folders the user may not
// write (a child without root's rights). Each case runs the real tab in the child, reports what
// the user saw, and the parent checks every byte on disk.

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
#include "text/inplacerewrite.h"
#include "text/charsetcodec.h"
#include "ui_mainwindow.h"
#include "ui_recodefilestab.h"
#include "ui_recodetexttab.h"
#include "ui_removebomtab.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport::texts;
using testsupport::BatchRun;
using testsupport::TreeSnapshot;

namespace {

constexpr qint64 kLimit = 64 * 1024;

// `size` bytes of Russian text in cp866 (DOS line ends), and the same text in UTF-8: twice as long.
QByteArray cp866Text(int size)
{
    const QByteArray line("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!\r\n");
    QByteArray text;
    while (text.size() < size)
        text += line;
    text.truncate(size - 2);
    return text + "\r\n";
}

QByteArray toUtf8(const QByteArray &cp866)
{
    return codecForCharset(QStringLiteral("cp866"))->toUnicode(cp866).toUtf8();
}

// Opens `path` to the user the batch runs as, or closes it to them: as root by its owner (the
// batch runs as the unprivileged user, root keeps what is closed), as an ordinary user by its
// write bits.
bool setWritable(const QString &path, bool writable, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    if (testsupport::runningAsRoot()) {
        const uid_t owner = writable ? testsupport::kUnprivilegedId : 0;
        return ::chown(name.constData(), owner, owner) == 0 && ::chmod(name.constData(), mode) == 0;
    }
    return ::chmod(name.constData(), writable ? mode : mode & ~mode_t(0222)) == 0;
}

// The program's own text for a system error, whatever the locale.
QString strerrorText(int error)
{
    return error == EFBIG ? testsupport::texts::kOsTooLarge : testsupport::texts::kOsDenied;
}

// How a write is made to fail.
enum Fault {
    DiskFull,  // a file-size limit of kLimit bytes
    ReadOnlyFile,  // the file is not writable for the user
    ReadOnlyFolder,  // the folder is not writable for the user, the file is
};

}  // namespace

Q_DECLARE_METATYPE(Fault)

class TestFaultsWrites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void saveAsFails_data();
    void saveAsFails();
    void batchRecodeFails_data();
    void batchRecodeFails();
    void bomRemovalFails_data();
    void bomRemovalFails();
    void logWriteFails_data();
    void logWriteFails();
    void settingsWriteFails_data();
    void settingsWriteFails();

private:
    // Lays out the folders for `fault`: the work folder and its files belong to the user unless
    // the fault says otherwise; logs and reports go to a folder the user may always write to.
    void prepareFolders(Fault fault);
    testsupport::ChildOptions childOptions(Fault fault) const;
    QString work(const QString &name) const { return m_workDir + QLatin1Char('/') + name; }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_workDir;
    QString m_logPath;
    QString m_reportPath;
};

void TestFaultsWrites::initTestCase()
{
    testsupport::prepareApp();
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestFaultsWrites::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_workDir = m_dir->filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(m_workDir));
    const QString logDir = m_dir->filePath(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(logDir));
    QVERIFY(setWritable(logDir, true, 0755));
    QVERIFY(setWritable(m_dir->path(), false, 0755));
    m_logPath = logDir + QLatin1String("/activity.log");
    m_reportPath = logDir + QLatin1String("/report");
    AppGlobals::instance()->logFilePath = m_logPath;
}

void TestFaultsWrites::cleanup()
{
    // An ordinary user closed folders to themselves: they open again so the tree can go.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(m_workDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_dir.reset();
}

void TestFaultsWrites::prepareFolders(Fault fault)
{
    const QDir work(m_workDir);
    for (const QString &name : work.entryList(QDir::Files | QDir::Hidden))
        QVERIFY(setWritable(work.filePath(name), fault != ReadOnlyFile, 0644));
    QVERIFY(setWritable(m_workDir, fault != ReadOnlyFolder, 0755));
}

testsupport::ChildOptions TestFaultsWrites::childOptions(Fault fault) const
{
    testsupport::ChildOptions options;
    if (fault == DiskFull)
        options.fileSizeLimit = kLimit;
    else
        options.dropPrivileges = true;
    return options;
}

void TestFaultsWrites::saveAsFails_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<int>("oldSize");  // -1: the file doesn't exist yet
    QTest::addColumn<QString>("reason");

    const QString tooLarge = strerrorText(EFBIG);
    const QString denied = strerrorText(EACCES);
    QTest::newRow("disk full, utf-8 over a small file") << DiskFull << "utf-8" << 1000 << tooLarge;
    QTest::newRow("disk full, utf-8 (BOM) over a bigger file") << DiskFull << "utf-8 (BOM)" << 60000 << tooLarge;
    QTest::newRow("disk full, cp866 over a file at the limit") << DiskFull << "cp866" << int(kLimit) << tooLarge;
    QTest::newRow("disk full, new file") << DiskFull << "koi8-r" << -1 << tooLarge;
    // A user's own file without write bits is refused by name before the system is asked.
    const QString readOnly = testsupport::runningAsRoot() ? denied : QStringLiteral("Файл доступен только для чтения");
    QTest::newRow("read-only file") << ReadOnlyFile << "utf-8" << 1000 << readOnly;
    QTest::newRow("read-only folder, new file") << ReadOnlyFolder << "utf-8" << -1 << denied;
}

void TestFaultsWrites::saveAsFails()
{
    QFETCH(Fault, fault);
    QFETCH(QString, charset);
    QFETCH(int, oldSize);
    QFETCH(QString, reason);

    const QString path = work(QStringLiteral("saved.txt"));
    if (oldSize >= 0)
        QVERIFY(testsupport::writeBytes(path, QByteArray(oldSize, 'o')));
    prepareFolders(fault);
    const TreeSnapshot before = testsupport::snapshotTree(m_workDir);
    // Twice the limit in any of the charsets.
    const QString text = QString(int(kLimit), QChar(0x0416)) + QString(int(kLimit), QLatin1Char('z'));

    int code = -1;
    const QStringList seen = testsupport::runReportingChild(
        childOptions(fault), m_reportPath,
        [&]() {
            RecodeTextTab tab;
            tab.ui->toTextEdit->setPlainText(text);
            QStringList statuses;
            connect(&tab, &RecodeTextTab::statusUpdated, [&statuses](const QString &status) { statuses << status; });
            testsupport::ScriptedDialogs dialogs;
            dialogs.answerPath(path);
            for (QAction *action : tab.saveAsMenu->actions()) {
                if (action->text() == charset)
                    action->trigger();
            }
            return QStringList{statuses.join(QLatin1Char('|'))} + dialogs.boxTexts();
        },
        &code);
    QCOMPARE(code, 0);

    const QString failure = QStringLiteral("Не удалось сохранить файл %1. Ошибка: ").arg(path);
    QCOMPARE(seen.size(), 2);
    QVERIFY2(seen.at(0).startsWith(failure), qPrintable(seen.at(0)));
    QVERIFY2(seen.at(0).contains(reason), qPrintable(seen.at(0)));
    QVERIFY2(seen.at(1).startsWith(QStringLiteral("Не удалось сохранить файл %1.\nОшибка: ").arg(path)),
             qPrintable(seen.at(1)));
    const QStringList differences = testsupport::treeDifferences(before, testsupport::snapshotTree(m_workDir));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1String("; "))));
}

void TestFaultsWrites::batchRecodeFails_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("size");  // of the file that fails
    QTest::addColumn<bool>("withBackup");
    QTest::addColumn<bool>("oldBackup");  // an older backup copy lies there
    QTest::addColumn<bool>("recoded");  // the file is recoded after all
    QTest::addColumn<bool>("backupFailed");  // the status says the backup copy couldn't be made

    // The UTF-8 of this text is twice as long as its cp866. The copy for the backup is made only
    // once the file is open for writing, and takes the backup's name only once the file is
    // rewritten: a file that fails never touches an older backup.
    QTest::newRow("disk full, no backup") << DiskFull << 40000 << false << false << false << false;
    QTest::newRow("disk full after the backup's copy") << DiskFull << 40000 << true << false << false << false;
    QTest::newRow("disk full after the backup's copy, older backup there")
        << DiskFull << 40000 << true << true << false << false;
    QTest::newRow("disk full during the backup") << DiskFull << 100000 << true << false << false << true;
    QTest::newRow("disk full during the backup, older backup there")
        << DiskFull << 100000 << true << true << false << true;
    QTest::newRow("read-only file") << ReadOnlyFile << 1000 << false << false << false << false;
    QTest::newRow("read-only file, backup") << ReadOnlyFile << 1000 << true << false << false << false;
    QTest::newRow("read-only file, older backup there") << ReadOnlyFile << 1000 << true << true << false << false;
    QTest::newRow("read-only folder, backup") << ReadOnlyFolder << 1000 << true << false << false << true;
    QTest::newRow("read-only folder, older backup there") << ReadOnlyFolder << 1000 << true << true << false << true;
    QTest::newRow("read-only folder, no backup") << ReadOnlyFolder << 1000 << false << false << true << false;
}

void TestFaultsWrites::batchRecodeFails()
{
    QFETCH(Fault, fault);
    QFETCH(int, size);
    QFETCH(bool, withBackup);
    QFETCH(bool, oldBackup);
    QFETCH(bool, recoded);
    QFETCH(bool, backupFailed);

    const QString bad = work(QStringLiteral("a-big.txt"));
    const QString backup = bad + QLatin1String(".bak");
    const QByteArray original = cp866Text(size);
    QVERIFY(testsupport::writeBytes(bad, original));
    if (oldBackup)
        QVERIFY(testsupport::writeBytes(backup, "an older copy"));
    // A small file after it, which fits and may be written: the batch goes on with it.
    const QString good = m_dir->filePath(QStringLiteral("logs/z-small.txt"));
    QVERIFY(testsupport::writeBytes(good, cp866Text(100)));
    QVERIFY(setWritable(good, true, 0644));
    prepareFolders(fault);
    const TreeSnapshot before = testsupport::snapshotTree(m_workDir);

    int code = -1;
    const QStringList seen = testsupport::runReportingChild(
        childOptions(fault), m_reportPath,
        [&]() {
            RecodeFilesTab tab;
            tab.ui->fromCharsetCombo->setCurrentText(QStringLiteral("cp866"));
            tab.ui->saveCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
            tab.ui->saveOriginalCheckbox->setChecked(withBackup);
            tab.ui->originExtensionCombo->setCurrentText(QStringLiteral(".bak"));
            tab.filesModel->setStringList({bad, good});
            const BatchRun run = testsupport::runBatch(tab, tab.ui->recodeButton);
            return QStringList{run.statuses.join(QLatin1Char('|')), run.boxes.join(QLatin1Char('|')),
                               run.rows.join(QLatin1Char('|'))};
        },
        &code);
    QCOMPARE(code, 0);
    QCOMPARE(seen.size(), 3);

    // What the user saw.
    const QStringList statuses = seen.at(0).split(QLatin1Char('|'));
    QCOMPARE(statuses.contains(kBackupFailed.arg(bad)), backupFailed);
    QCOMPARE(statuses.last(), recoded ? kRecodeAllDone : recodeSomeFailed(1, 2));
    QCOMPARE(seen.at(1), recoded ? QString() : recodeSomeFailed(1, 2));
    QCOMPARE(seen.at(2), recoded ? QString() : bad);
    const QString logLine = QStringLiteral("Изменена кодировка с cp866 на utf-8, файл: %1");
    if (recoded) {
        QCOMPARE(testsupport::logMessages(m_logPath), (QStringList{logLine.arg(bad), logLine.arg(good)}));
    } else {
        // The failed file's line comes first and gives the reason.
        const QStringList lines = testsupport::logMessages(m_logPath);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.first().startsWith(QStringLiteral("Не удалось перекодировать файл %1: ").arg(bad)),
                 qPrintable(lines.first()));
        QCOMPARE(lines.last(), logLine.arg(good));
    }
    QCOMPARE(testsupport::readBytes(good), toUtf8(cp866Text(100)));

    // What is on disk: the file as it was, or recoded in place with no backup asked for; whatever
    // lay under the backup's name before, and no copy left beside it.
    TreeSnapshot after = testsupport::snapshotTree(m_workDir);
    TreeSnapshot expected = before;
    if (recoded) {
        QCOMPARE(testsupport::readBytes(bad), toUtf8(original));
        QCOMPARE(after.value("a-big.txt").inode, before.value("a-big.txt").inode);
        QCOMPARE(after.value("a-big.txt").mode, before.value("a-big.txt").mode);
        after.remove("a-big.txt");
        expected.remove("a-big.txt");
    }
    const QStringList differences = testsupport::treeDifferences(expected, after);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1String("; "))));
}

void TestFaultsWrites::bomRemovalFails_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("keepInMemoryLimit");  // a rewrite of more copies the original aside
    QTest::addColumn<QString>("outcome");  // how the file's log line's outcome starts

    const qint64 inMemory = InPlaceRewrite::kDefaultKeepInMemoryBytes;
    const QString writeFailed = QStringLiteral("Ошибка: ") + kCannotWrite + strerrorText(EFBIG);
    QTest::newRow("disk full") << DiskFull << 100000 << inMemory << writeFailed;
    QTest::newRow("disk full, over the in-memory limit of a rewrite")
        << DiskFull << 100000 << qint64(64 * 1024) << writeFailed;
    QTest::newRow("read-only file") << ReadOnlyFile << 1000 << inMemory
                                    << QStringLiteral("Ошибка: ") + kCannotOpen +
            (testsupport::runningAsRoot() ? strerrorText(EACCES) : QStringLiteral("Файл доступен только для чтения"));
    QTest::newRow("read-only folder") << ReadOnlyFolder << 1000 << inMemory << kBomRemoved;
}

void TestFaultsWrites::bomRemovalFails()
{
    QFETCH(Fault, fault);
    QFETCH(int, size);
    QFETCH(qint64, keepInMemoryLimit);
    QFETCH(QString, outcome);

    const QString path = work(QStringLiteral("marked.txt"));
    QByteArray original = kBom + QByteArray(size - 3, 'b');
    QVERIFY(testsupport::writeBytes(path, original));
    prepareFolders(fault);
    const TreeSnapshot before = testsupport::snapshotTree(m_workDir);

    int code = -1;
    const QStringList seen = testsupport::runReportingChild(
        childOptions(fault), m_reportPath,
        [&]() {
            InPlaceRewrite::setKeepInMemoryLimit(keepInMemoryLimit);
            RemoveBomTab tab;
            tab.filesModel->setStringList({path});
            const BatchRun run = testsupport::runBatch(tab, tab.ui->removeBomButton);
            return QStringList{run.boxes.join(QLatin1Char('|')), run.rows.join(QLatin1Char('|'))};
        },
        &code);
    QCOMPARE(code, 0);

    const bool removed = outcome == kBomRemoved;
    QCOMPARE(seen, (QStringList{removed ? QString() : bomSomeFailed(1, 1), removed ? QString() : path}));
    const QStringList messages = testsupport::logMessages(m_logPath);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(kBomLogLine.arg(path, outcome)), qPrintable(messages.first()));

    TreeSnapshot after = testsupport::snapshotTree(m_workDir);
    TreeSnapshot expected = before;
    if (removed) {
        QVERIFY(testsupport::readBytes(path) == original.mid(3));
        QCOMPARE(after.value("marked.txt").inode, before.value("marked.txt").inode);
        after.remove("marked.txt");
        expected.remove("marked.txt");
    }
    const QStringList differences = testsupport::treeDifferences(expected, after);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1String("; "))));
}

void TestFaultsWrites::logWriteFails_data()
{
    QTest::addColumn<int>("room");  // bytes the log may still grow by
    QTest::newRow("no room at all") << 0;
    QTest::newRow("room for half a line") << 30;
}

void TestFaultsWrites::logWriteFails()
{
    QFETCH(int, room);
    const QByteArray earlier = "[2020-01-01 00:00:00] Изменена кодировка с cp866 на utf-8, файл: /old.txt\n";
    QVERIFY(testsupport::writeBytes(m_logPath, earlier));

    // The batch: files that fit, a log that can't take its lines.
    const QStringList files{work(QStringLiteral("a.txt")), work(QStringLiteral("b.txt"))};
    for (const QString &file : files)
        QVERIFY(testsupport::writeBytes(file, kBom + QByteArray("text")));
    testsupport::ChildOptions options;
    options.fileSizeLimit = earlier.size() + room;
    int code = -1;
    const QStringList seen = testsupport::runReportingChild(
        options, m_reportPath,
        [&]() {
            RemoveBomTab tab;
            tab.filesModel->setStringList(files);
            const BatchRun run = testsupport::runBatch(tab, tab.ui->removeBomButton);
            return QStringList{run.statuses.last(), QString::number(run.boxes.size()),
                               QString::number(run.rows.size())};
        },
        &code);
    QCOMPARE(code, 0);
    QCOMPARE(seen, (QStringList{kBomAllDone, QStringLiteral("0"), QStringLiteral("0")}));
    for (const QString &file : files)
        QCOMPARE(testsupport::readBytes(file), QByteArray("text"));
    // The log holds whole lines only: the earlier one, and nothing half-written.
    QCOMPARE(testsupport::readBytes(m_logPath), earlier);
}

void TestFaultsWrites::settingsWriteFails_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("disk full") << DiskFull;
    QTest::newRow("read-only file") << ReadOnlyFile;
    QTest::newRow("read-only folder") << ReadOnlyFolder;
}

void TestFaultsWrites::settingsWriteFails()
{
    QFETCH(Fault, fault);
    const QByteArray earlier = "[mainwindow]\nsaveState=true\ncurrentTab=1\n\n[recodefiles]\nmask=*.old\n";
    const QString path = work(QStringLiteral("velquin.ini"));
    QVERIFY(testsupport::writeBytes(path, earlier));
    prepareFolders(fault);
    const TreeSnapshot before = testsupport::snapshotTree(m_workDir);

    // The settings as the main window and the tabs write them, with a value bigger than the room.
    int code = -1;
    const QStringList seen = testsupport::runReportingChild(
        childOptions(fault), m_reportPath,
        [&]() {
            SettingsFile settings(path);
            const QString mask = settings.value(QStringLiteral("recodefiles/mask")).toString();
            settings.setValue(QStringLiteral("mainwindow/currentTab"), 2);
            settings.setValue(QStringLiteral("recodefiles/path"), QString(int(kLimit), QLatin1Char('p')));
            settings.sync();
            return QStringList{mask, QString::number(settings.status())};
        },
        &code);
    QCOMPARE(code, 0);
    // The settings file is replaced, never rewritten in place: its bytes and permissions count,
    // not its inode or time.
    TreeSnapshot after = testsupport::snapshotTree(m_workDir);
    QCOMPARE(after.keys(), before.keys());
    QCOMPARE(after.value("velquin.ini").content, earlier);
    QCOMPARE(after.value("velquin.ini").mode, before.value("velquin.ini").mode);
    QCOMPARE(seen.value(0), QStringLiteral("*.old"));

    // The main window closing with the option on, over a file that can't grow.
    if (fault != DiskFull)
        return;
    const QString windowSettings = work(QStringLiteral("window.ini"));
    QVERIFY(testsupport::writeBytes(windowSettings, earlier));
    const QStringList closed = testsupport::runReportingChild(
        childOptions(fault), m_reportPath,
        [&]() {
            testsupport::ScriptedDialogs boxes;
            MainWindow window(windowSettings);
            window.show();
            // A line edit holds at most 32767 characters: four of them make more than the room.
            for (QLineEdit *edit : {window.recodeFilesTab->ui->pathEdit, window.recodeFilesTab->ui->maskEdit,
                                    window.removeBomTab->ui->pathEdit, window.removeBomTab->ui->maskEdit})
                edit->setText(QString(int(kLimit), QLatin1Char('p')));
            window.close();
            return QStringList{QString::number(window.ui->actionSettingsSaveState->isChecked()),
                               QString::number(window.isVisible()), QString::number(boxes.boxTexts().size())};
        },
        &code);
    QCOMPARE(code, 0);
    QCOMPARE(closed, (QStringList{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0")}));
    QCOMPARE(testsupport::readBytes(windowSettings), earlier);
    QCOMPARE(QDir(m_workDir).entryList({QStringLiteral("window.ini*")}, QDir::AllEntries | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("window.ini")});
}

QTEST_MAIN(TestFaultsWrites)
#include "tst_faults_writes.moc"
