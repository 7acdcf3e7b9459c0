// The application shell under bad conditions: a settings file that is corrupt, binary, full of
// out-of-range or wrong-typed values, or not a file at all; an activity log that can't be
// opened; and the main window closed while a search or a batch runs.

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
#include "ui_mainwindow.h"
#include "ui_recodefilestab.h"
#include "ui_recodetexttab.h"
#include "ui_removebomtab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStatusBar>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport::texts;
using testsupport::BatchRun;

namespace {

// Source bytes for the batch tests, which set cp866 as the source charset and expect each file to
// read as utf8Text() once recoded.
QByteArray cp866Text()
{
    return QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!\r\n");
}

QByteArray utf8Text()
{
    // UTF-8 bytes ending in CRLF: the expected content of every file after a recode, and the body
    // that follows kBom in the remove-BOM inputs.
    return QStringLiteral("Привет, мир!\r\n").toUtf8();
}

// The window's settings file, in a folder of its own that each test gets afresh.
QString g_settingsPath;

// A free function over a global, so that the captureless lambdas run in a child process can still
// reach the current test's settings path.
QString settingsPath()
{
    return g_settingsPath;
}

// What every widget restored from the settings shows, as one text per widget.
QStringList windowState(MainWindow &window)
{
    // The order is fixed and the tests index into it: 0 is the tab index, 1 the save-state option,
    // 2 to 6 the five combos, 7 to 10 the four edits and 11 to 13 the three boxes, which makes 14
    // entries in all.
    QStringList state;
    state << QString::number(window.ui->tabWidget->currentIndex())
          << QString::number(window.ui->actionSettingsSaveState->isChecked());
    for (QComboBox *combo : {window.recodeTextTab->ui->fromCharsetCombo, window.recodeTextTab->ui->toCharsetCombo,
                             window.recodeFilesTab->ui->fromCharsetCombo, window.recodeFilesTab->ui->saveCharsetCombo,
                             window.recodeFilesTab->ui->originExtensionCombo})
        state << combo->currentText();
    for (QLineEdit *edit : {window.recodeFilesTab->ui->pathEdit, window.recodeFilesTab->ui->maskEdit,
                            window.removeBomTab->ui->pathEdit, window.removeBomTab->ui->maskEdit})
        state << edit->text();
    for (QCheckBox *box :
         {window.recodeFilesTab->ui->searchHiddenCheckbox, window.recodeFilesTab->ui->saveOriginalCheckbox,
          window.removeBomTab->ui->searchHiddenCheckbox})
        state << QString::number(box->isChecked());
    return state;
}

// Picks one of the two file-list tabs, so a single test body serves both recoding and BOM removal.
enum TabKind { RecodeFiles, RemoveBom };

}  // namespace

// Lets QTest::addColumn<TabKind> and QFETCH carry the enum in the QVariant of a data row.
Q_DECLARE_METATYPE(TabKind)

class TestFaultsApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void badSettingsFile_data();
    void badSettingsFile();
    void settingsPathNotAFile_data();
    void settingsPathNotAFile();

    void logCannotBeOpened_data();
    void logCannotBeOpened();

    void closeWhileBatchRuns_data();
    void closeWhileBatchRuns();
    void closeWhileSearchRuns_data();
    void closeWhileSearchRuns();

private:
    // Both tabs derive from FileListTab, so the tests reach filesModel, state() and statusUpdated
    // the same way for either one.
    FileListTab *tabOf(MainWindow &window, TabKind kind) const;
    QAbstractButton *startButtonOf(MainWindow &window, TabKind kind) const;

    // Holds the activity log and the files each test works on; it is replaced in init() and
    // deleted in cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    // Kept apart from m_dir so that settingsPathNotAFile can list this folder and find nothing but
    // the settings path itself.
    std::unique_ptr<QTemporaryDir> m_settingsDir;
    // The per-test log path, written back to AppGlobals after logCannotBeOpened points the log
    // elsewhere.
    QString m_logPath;
};

void TestFaultsApp::initTestCase()
{
    testsupport::prepareApp();
    // Closing the last window would end every later event loop of this test program at once,
    // message boxes included; the program itself ends there anyway.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestFaultsApp::init()
{
    // A fresh folder per test function and data row keeps files and log lines from one row out of
    // the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_logPath = m_dir->filePath(QStringLiteral("activity.log"));
    // The window and its tabs log through this global, so every log line lands in the temporary
    // folder.
    AppGlobals::instance()->logFilePath = m_logPath;
    m_settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settingsDir->isValid());
    // Only the path is set here; the file itself is made, if at all, by a test or by the window.
    g_settingsPath = m_settingsDir->filePath(QStringLiteral("tst_faults_app.ini"));
}

void TestFaultsApp::cleanup()
{
    // Destroying each QTemporaryDir removes it with its contents.
    m_settingsDir.reset();
    m_dir.reset();
}

FileListTab *TestFaultsApp::tabOf(MainWindow &window, TabKind kind) const
{
    // The casts give both branches of the conditional one common type.
    return kind == RecodeFiles ? static_cast<FileListTab *>(window.recodeFilesTab)
                               : static_cast<FileListTab *>(window.removeBomTab);
}

QAbstractButton *TestFaultsApp::startButtonOf(MainWindow &window, TabKind kind) const
{
    // Each tab names its start button differently; the cast lets one call start either batch.
    return kind == RecodeFiles ? static_cast<QAbstractButton *>(window.recodeFilesTab->ui->recodeButton)
                               : static_cast<QAbstractButton *>(window.removeBomTab->ui->removeBomButton);
}

void TestFaultsApp::badSettingsFile_data()
{
    QTest::addColumn<QByteArray>("content");

    // Since 151 is odd, i * 151 runs through every residue mod 256, so each 256-byte block holds
    // each byte value once; i = 0 gives 7 and i = 1 gives 158.
    QByteArray binary(4096, Qt::Uninitialized);
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 151 + 7) % 256);
    QTest::newRow("binary") << binary;
    // The explicit length makes QByteArray keep the embedded NUL bytes instead of stopping at the
    // first one.
    QTest::newRow("NUL bytes inside keys")
        << QByteArray("[mainwindow]\ncurrent\0Tab=2\n[recodefiles]\npa\0th=x\0y\n", 48);
    QTest::newRow("broken sections") << QByteArray("[mainwindow\ncurrentTab\n]]]\n[=\n=3\n[recodefiles]]\nmask\n");
    // A little-endian UTF-16 byte order mark, then "[mainwindow]" and a newline in two-byte units:
    // 2 + 24 + 2 = 28 bytes.
    QTest::newRow("UTF-16 text") << QByteArray("\xFF\xFE[\0m\0a\0i\0n\0w\0i\0n\0d\0o\0w\0]\0\n\0", 28);
    // 2 * 1024 * 1024 = 2097152 bytes of 'x' on one line with no newline after it.
    QTest::newRow("one 2 MB line") << QByteArray("[recodefiles]\npath=") + QByteArray(2 * 1024 * 1024, 'x');
    // 2147483648 is one past the largest 32-bit int, 99999999999999999999 is past the 64-bit
    // range, and 7 and -1 are not valid flag values.
    QTest::newRow("out-of-range numbers")
        << QByteArray("[mainwindow]\ncurrentTab=2147483648\nsaveState=7\n"
                      "[recodefiles]\nsearchInHiddenFolders=-1\nsaveOriginalFile=99999999999999999999\n");
    QTest::newRow("negative tab") << QByteArray("[mainwindow]\ncurrentTab=-1\n");
    // Index 4 is one past the last tab; badSettingsFile accepts only 0 to 3.
    QTest::newRow("tab past the end") << QByteArray("[mainwindow]\ncurrentTab=4\n");
    // QSettings' INI syntax for typed values, used here for types the widgets can't take
    // (rectangles, sizes, points, dates) and for forms cut short, next to a plain list and an
    // unterminated quote.
    QTest::newRow("wrong types") << QByteArray(
        "[mainwindow]\ncurrentTab=@Rect(1 2 3 4)\nsaveState=@ByteArray(\\0\\x1)\n"
        "[recodetext]\ncharsetFrom=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5QFont)\ncharsetTo=a, b, c\n"
        "[recodefiles]\npath=@Invalid()\nmask=@Size(3 4)\ncharsetTo=@Variant(garbage\n"
        "originalFileExtension=@DateTime(\\0\\0\\0\\x10\\0\\0)\nsearchInHiddenFolders=@Point(1 2)\n"
        "[removebom]\nsearchInHiddenFolders=maybe\npath=\"unterminated\n");
    // Spellings that differ in case or suffix from catalogue entries, plus an empty source name.
    QTest::newRow("names not in the catalogue") << QByteArray(
        "[recodetext]\ncharsetFrom=UTF-8\ncharsetTo=utf-8 (BOM)\n[recodefiles]\ncharsetFrom=\ncharsetTo=koi8-u\n");
}

void TestFaultsApp::badSettingsFile()
{
    QFETCH(QByteArray, content);
    QVERIFY(testsupport::writeBytes(settingsPath(), content));
    // A window built while the file is renamed away shows what the tabs set up by themselves.
    const QStringList defaults = [] {
        // The state without any settings file, for comparison.
        const QString kept = settingsPath() + QLatin1String(".kept");
        QFile::rename(settingsPath(), kept);
        MainWindow window(settingsPath());
        const QStringList state = windowState(window);
        QFile::rename(kept, settingsPath());
        return state;
    }();

    {
        // Counts every message box the window raises; a bad settings file must be handled without
        // one.
        testsupport::ScriptedDialogs boxes;
        MainWindow window(settingsPath());
        const QStringList state = windowState(window);
        QVERIFY(boxes.boxTexts().isEmpty());
        // Every restored value is one the widget can hold.
        const int tab = state.at(0).toInt();
        // The tab index must name one of the four tabs, whatever number the file held.
        QVERIFY(tab >= 0 && tab < 4);
        const QStringList catalogue = AppGlobals::instance()->saveCharsets;
        // The files tab's source may also be its first entry, automatic detection.
        for (int i = 2; i < 6; ++i)
            QVERIFY2(catalogue.contains(state.at(i)) || state.at(i) == RecodeFilesTab::autoSourceText(),
                     qPrintable(state.at(i)));
        // The recode-text target must be an item of its own combo, not just text typed into an
        // editable one.
        QCOMPARE(window.recodeTextTab->ui->toCharsetCombo->findText(state.at(3)) >= 0, true);
        // Values that can't be read leave the widgets as the tabs build them.
        if (QTest::currentDataTag() == QLatin1String("negative tab") ||
            QTest::currentDataTag() == QLatin1String("tab past the end") ||
            QTest::currentDataTag() == QLatin1String("names not in the catalogue"))
            QCOMPARE(state, defaults);
    }
    // Loading never writes: the file is as it was.
    QVERIFY(testsupport::readBytes(settingsPath()) == content);
}

void TestFaultsApp::settingsPathNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
}

void TestFaultsApp::settingsPathNotAFile()
{
    QFETCH(QString, kind);
    // A FIFO blocks an open until the other end connects, which is why the window is built in a
    // child with a time limit.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(settingsPath()).constData(), 0644), 0);
    else
        QVERIFY(QDir().mkpath(settingsPath() + QLatin1String("/inside")));
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(m_dir->path());

    // In a child: a start-up that waits for the other end of a FIFO ends with the alarm.
    int code = -1;
    // The lambda runs in a child with a 20-second limit; the strings it returns come back through
    // the report file.
    const QStringList report = testsupport::runReportingChild(
        {}, m_dir->filePath(QStringLiteral("report")),
        []() {
            MainWindow window(settingsPath());
            window.show();
            const QStringList state = windowState(window);
            // Turning the option on makes the window try to save the settings, both here and again
            // at close.
            window.ui->actionSettingsSaveState->trigger();  // writes the option at once
            // A changed tab gives the close a value to save.
            window.ui->tabWidget->setCurrentIndex(2);
            window.close();
            return state;
        },
        &code, 20);
    // Exit code 0 means the child neither crashed nor hit the alarm.
    QCOMPARE(code, 0);
    // All 14 entries of windowState came back.
    QCOMPARE(report.size(), 14);
    // Tab 0 and the option off: nothing was read from the FIFO or the folder.
    QCOMPARE(report.at(0), QStringLiteral("0"));
    QCOMPARE(report.at(1), QStringLiteral("0"));

    QFileInfo info(settingsPath());
    QVERIFY(info.exists());
    QCOMPARE(info.isDir(), kind == QLatin1String("folder"));
    QCOMPARE(info.isFile(), false);
    // For the folder row, its entry "inside" must still be there.
    QVERIFY(QFileInfo::exists(settingsPath() + QLatin1String(kind == QLatin1String("folder") ? "/inside" : "")));
    // The pattern matches any sibling starting with the settings file's name, such as a lock or
    // temporary file, and none may remain.
    QCOMPARE(QDir(m_settingsDir->path())
                 .entryList({QStringLiteral("tst_faults_app.ini*")}, QDir::AllEntries | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("tst_faults_app.ini")});
}

void TestFaultsApp::logCannotBeOpened_data()
{
    QTest::addColumn<TabKind>("tab");
    QTest::addColumn<QString>("log");  // what stands at the log's place
    // Permission cases only bite on a user without root's rights, since root ignores the write
    // bits.
    QTest::addColumn<bool>("asUser");  // run in a child without root's rights

    for (TabKind tab : {RecodeFiles, RemoveBom}) {
        const char *name = tab == RecodeFiles ? "recode" : "remove BOM";
        QTest::addRow("%s, log is a folder", name) << tab << "folder" << false;
        QTest::addRow("%s, log's folder can't be made", name) << tab << "no folder" << false;
        QTest::addRow("%s, log is a FIFO", name) << tab << "fifo" << false;
        QTest::addRow("%s, log is a dangling link", name) << tab << "dangling" << false;
        QTest::addRow("%s, log's folder read-only", name) << tab << "read-only folder" << true;
        QTest::addRow("%s, log file read-only", name) << tab << "read-only file" << true;
    }
}

void TestFaultsApp::logCannotBeOpened()
{
    QFETCH(TabKind, tab);
    QFETCH(QString, log);
    QFETCH(bool, asUser);

    // Files the batch works on, in a folder that the unprivileged user may write to.
    const QString work = m_dir->filePath(QStringLiteral("work"));
    // The work folder sits outside logs, so closing logs never keeps the batch from writing its
    // files.
    QVERIFY(QDir().mkpath(work));
    const QString logDir = m_dir->filePath(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(logDir));
    QString logPath = logDir + QLatin1String("/activity.log");
    if (log == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(logPath + QLatin1String("/inside")));
    } else if (log == QLatin1String("no folder")) {
        // A missing folder is made by the first line; a file in the folder's place stops that.
        QVERIFY(testsupport::writeBytes(logDir + QLatin1String("/missing"), "a file"));
        // A path below a regular file, so the log's folder can't be made.
        logPath = logDir + QLatin1String("/missing/activity.log");
    } else if (log == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(logPath).constData(), 0666), 0);
    } else if (log == QLatin1String("dangling")) {
        // Opening it would create a file elsewhere; that is allowed, the batch must go on.
        QVERIFY(QFile::link(QStringLiteral("elsewhere.log"), logPath));
    } else if (log == QLatin1String("read-only file")) {
        // The file is not empty, so the check at the end also proves the line already there is
        // kept.
        QVERIFY(testsupport::writeBytes(logPath, "[2020-01-01 00:00:00] earlier line\n"));
        QCOMPARE(::chmod(QFile::encodeName(logPath).constData(), 0444), 0);
    }
    const QStringList files{work + QLatin1String("/a.txt"), work + QLatin1String("/b.txt")};
    // After a recode from cp866 or a BOM removal, each file should then read as utf8Text().
    const QByteArray original = tab == RecodeFiles ? cp866Text() : kBom + utf8Text();
    for (const QString &file : files)
        QVERIFY(testsupport::writeBytes(file, original));
    // The logs' folder is closed to the user the batch runs as: root keeps it and gives the work
    // to the unprivileged user; an ordinary user takes the write bits from themselves.
    const bool closeLogsToSelf = asUser && !testsupport::runningAsRoot();
    if (asUser && testsupport::runningAsRoot()) {
        // 0755 on the test folder lets the unprivileged user get through it to the work files.
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(logDir).constData(), 0755), 0);  // root's, read-only to others
        // The unprivileged user must own the work folder and files to rewrite them, while logs
        // stays root's.
        for (const QString &path : QStringList{work} + files)
            QCOMPARE(::chown(QFile::encodeName(path).constData(), testsupport::kUnprivilegedId,
                             testsupport::kUnprivilegedId),
                     0);
    } else if (closeLogsToSelf) {
        // 0555 on the logs folder: no one but root can make or replace an entry in it.
        QCOMPARE(::chmod(QFile::encodeName(logDir).constData(), 0555), 0);
    }
    // Set before the child starts, so the child's window uses this path.
    AppGlobals::instance()->logFilePath = logPath;
    const testsupport::TreeSnapshot logsBefore = testsupport::snapshotTree(logDir);

    testsupport::ChildOptions options;
    options.dropPrivileges = asUser;
    int code = -1;
    const QStringList seen = testsupport::runReportingChild(
        options, work + QLatin1String("/report"),
        [&]() {
            MainWindow window(settingsPath());
            window.recodeFilesTab->ui->fromCharsetCombo->setCurrentText(QStringLiteral("cp866"));
            window.recodeFilesTab->ui->saveCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
            tabOf(window, tab)->filesModel->setStringList(files);
            // runBatch returns the status texts, the message boxes and the rows left in the list
            // after the batch.
            const BatchRun run = testsupport::runBatch(*tabOf(window, tab), startButtonOf(window, tab));
            return QStringList{run.statuses.last(), QString::number(run.boxes.size()),
                               QString::number(run.rows.size())};
        },
        &code, 30);
    // The write bit comes back before any compare can fail and return, so the temporary folder can
    // still be deleted.
    if (closeLogsToSelf)
        QCOMPARE(::chmod(QFile::encodeName(logDir).constData(), 0755), 0);
    QCOMPARE(code, 0);
    // Later rows and tests log to the per-test path again.
    AppGlobals::instance()->logFilePath = m_logPath;

    const QString done = tab == RecodeFiles ? kRecodeAllDone : kBomAllDone;
    // A log that can't be written must not stop the batch or raise a box: both files are done and
    // the list is empty.
    QCOMPARE(seen, (QStringList{done, QStringLiteral("0"), QStringLiteral("0")}));
    for (const QString &file : files)
        QCOMPARE(testsupport::readBytes(file), utf8Text());

    testsupport::TreeSnapshot logsAfter = testsupport::snapshotTree(logDir);
    // The batch's journal for undo lies beside the log, where the folder lets it.
    logsAfter.remove("activity.journal");
    if (log == QLatin1String("dangling")) {
        // One message per file: two files, two lines.
        QCOMPARE(testsupport::logMessages(logDir + QLatin1String("/elsewhere.log")).size(), 2);
        logsAfter.remove("elsewhere.log");
    }
    const QStringList differences = testsupport::treeDifferences(logsBefore, logsAfter);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1String("; "))));
}

void TestFaultsApp::closeWhileBatchRuns_data()
{
    QTest::addColumn<TabKind>("tab");
    // A missing file placed first makes the file being handled at the moment of closing a failure.
    QTest::addColumn<bool>("firstFails");  // the file in hand when the window closes fails
    QTest::addColumn<bool>("saveState");  // the remember-tab-state option

    for (TabKind tab : {RecodeFiles, RemoveBom}) {
        const char *name = tab == RecodeFiles ? "recode" : "remove BOM";
        QTest::addRow("%s, file in hand done, state kept", name) << tab << false << true;
        QTest::addRow("%s, file in hand done, state not kept", name) << tab << false << false;
        QTest::addRow("%s, file in hand failed, state kept", name) << tab << true << true;
        QTest::addRow("%s, file in hand failed, state not kept", name) << tab << true << false;
    }
}

void TestFaultsApp::closeWhileBatchRuns()
{
    QFETCH(TabKind, tab);
    QFETCH(bool, firstFails);
    QFETCH(bool, saveState);

    const QByteArray original = tab == RecodeFiles ? cp866Text() : kBom + utf8Text();
    QStringList files;
    // This path is never written, so handling it fails.
    if (firstFails)
        files << m_dir->filePath(QStringLiteral("a-missing.txt"));
    for (int i = 0; i < 40; ++i) {
        // 40 files named file-00 to file-39, zero-padded to two digits so they sort in list order.
        files << m_dir->filePath(QStringLiteral("file-%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(testsupport::writeBytes(files.last(), original));
    }

    MainWindow window(settingsPath());
    window.show();
    // setChecked, unlike trigger(), sets the option without the action's triggered signal.
    window.ui->actionSettingsSaveState->setChecked(saveState);
    window.ui->tabWidget->setCurrentIndex(tab == RecodeFiles ? 1 : 2);
    window.recodeFilesTab->ui->fromCharsetCombo->setCurrentText(QStringLiteral("cp866"));
    window.recodeFilesTab->ui->saveCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
    // A value that can reach the settings file only through the save made on close.
    window.recodeFilesTab->ui->maskEdit->setText(QStringLiteral("*.closing"));
    FileListTab *batchTab = tabOf(window, tab);
    batchTab->filesModel->setStringList(files);

    // The user closes the window as soon as the first file is announced.
    const QMetaObject::Connection closer = connect(batchTab, &FileListTab::statusUpdated, &window, [&window]() {
        if (window.isVisible())
            window.close();
    });
    const BatchRun run = testsupport::runBatch(*batchTab, startButtonOf(window, tab));
    // The connection is removed before the window and its tab go out of scope.
    disconnect(closer);

    QVERIFY(!window.isVisible());
    QCOMPARE(batchTab->state(), Idle);
    QVERIFY2(run.boxes.isEmpty(), qPrintable(run.boxes.join(QLatin1String(" | "))));
    // The loop ended after the file in hand: that one is done (or failed and kept), the rest wait.
    QCOMPARE(run.rows, firstFails ? files : files.mid(1));
    const QByteArray done = utf8Text();
    for (int i = 0; i < files.size(); ++i) {
        if (firstFails && i == 0)
            continue;
        const bool inHand = i == 0;
        // Only index 0 is recoded; every other file keeps its original bytes.
        QVERIFY2(testsupport::readBytes(files.at(i)) == (inHand ? done : original), qPrintable(files.at(i)));
    }
    // Every file handled gets its log line, a failed one too.
    QCOMPARE(testsupport::logMessages(m_logPath).size(), 1);

    // Settings were saved exactly as on any close.
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // Without the option the mask key is not written at all.
    QCOMPARE(settings.contains(QStringLiteral("recodefiles/mask")), saveState);
    if (saveState) {
        QCOMPARE(settings.value(QStringLiteral("recodefiles/mask")).toString(), QStringLiteral("*.closing"));
        QCOMPARE(settings.value(QStringLiteral("mainwindow/currentTab")).toInt(), tab == RecodeFiles ? 1 : 2);
    }
}

void TestFaultsApp::closeWhileSearchRuns_data()
{
    QTest::addColumn<TabKind>("tab");
    QTest::newRow("recode") << RecodeFiles;
    QTest::newRow("remove BOM") << RemoveBom;
}

void TestFaultsApp::closeWhileSearchRuns()
{
    QFETCH(TabKind, tab);
    const QString folder = m_dir->filePath(QStringLiteral("tree"));
    // 200 files spread over sub-0 to sub-9, 20 in each; for example i = 13 gives
    // sub-3/file-013.txt.
    for (int i = 0; i < 200; ++i) {
        const QString path = folder + QStringLiteral("/sub-%1/file-%2.txt").arg(i % 10).arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(testsupport::writeBytes(path, kBom + utf8Text()));
    }
    // A snapshot taken before the search shows whether the search changed anything in the tree.
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(folder);

    MainWindow window(settingsPath());
    window.show();
    // On, so that the close saves the search path checked at the end.
    window.ui->actionSettingsSaveState->setChecked(true);
    FileListTab *searchTab = tabOf(window, tab);
    QLineEdit *pathEdit = tab == RecodeFiles ? window.recodeFilesTab->ui->pathEdit : window.removeBomTab->ui->pathEdit;
    QAbstractButton *findButton = tab == RecodeFiles
        ? static_cast<QAbstractButton *>(window.recodeFilesTab->ui->findButton)
        : static_cast<QAbstractButton *>(window.removeBomTab->ui->findButton);
    pathEdit->setText(folder);

    QStringList statuses;
    // Records every status and closes the window at the first one announcing a folder being
    // searched.
    connect(searchTab, &FileListTab::statusUpdated, &window, [&](const QString &status) {
        statuses << status;
        if (window.isVisible() && status.startsWith(QStringLiteral("Поиск файлов в ")))
            window.close();
    });
    testsupport::ScriptedDialogs boxes;
    // The checks below run right after click() returns, so the search has ended by then.
    findButton->click();

    QVERIFY(!window.isVisible());
    QCOMPARE(searchTab->state(), Idle);
    QVERIFY(boxes.boxTexts().isEmpty());
    // The walk stopped after the file in hand.
    const int found = searchTab->filesModel->rowCount();
    // The walk had found one file when the close stopped it.
    QCOMPARE(found, 1);
    QCOMPARE(statuses.last(), QStringLiteral("Поиск остановлен, найдено файлов: %1").arg(found));
    // Searching only reads, so the tree must be the same as before.
    const QStringList differences = testsupport::treeDifferences(before, testsupport::snapshotTree(folder));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1String("; "))));
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // The path typed before the search was saved on close, though the search was cut short.
    QCOMPARE(settings.value(tab == RecodeFiles ? QStringLiteral("recodefiles/path") : QStringLiteral("removebom/path"))
                 .toString(),
             folder);
}

// Creates the QApplication and runs every private slot, with each data row, in declaration order.
QTEST_MAIN(TestFaultsApp)
#include "tst_faults_app.moc"
