// Where the settings and the log go: next to a portable executable, in the user's XDG folders
// otherwise (created by the first write), and "Файл" -> "Открыть журнал".

#include "text/activitylog.h"
#include "text/apppaths.h"
#include "app/mainwindow.h"
#include "app/settingable.h"
#include "testsupport/testsupport.h"
#include "text/appglobals.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Takes the URLs the program asks the desktop to open, in place of the system's viewer.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // In the order the program asked for them.
    QList<QUrl> opened;

public slots:
    // The slot's name is the "open" given to QDesktopServices::setUrlHandler, which calls it by
    // that name with each URL.
    void open(const QUrl &url) { opened.append(url); }
};

class TestUserFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void userFolders_data();
    void userFolders();
    void locations_data();
    void locations();
    void foldersCreatedByFirstWrite();
    void nothingWrittenNoFolder();
    void openLog_data();
    void openLog();
};

// Once for the whole class, with no log path given.
void TestUserFiles::initTestCase()
{
    testsupport::prepareApp();
}

void TestUserFiles::userFolders_data()
{
    QTest::addColumn<QString>("configVariable");
    QTest::addColumn<QString>("stateVariable");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("stateHome");

    // Empty values fall back to .config and .local/state under the given home.
    QTest::newRow("unset") << ""
                           << ""
                           << "/home/ann/.config"
                           << "/home/ann/.local/state";
    QTest::newRow("set") << "/cfg"
                         << "/var/state/ann"
                         << "/cfg"
                         << "/var/state/ann";
    QTest::newRow("trailing slashes cleaned") << "/cfg/"
                                              << "/st//"
                                              << "/cfg"
                                              << "/st";
    // A relative value is not a valid XDG folder: the default takes its place.
    QTest::newRow("relative ignored") << "cfg"
                                      << "./state"
                                      << "/home/ann/.config"
                                      << "/home/ann/.local/state";
}

// The home and both variable values come in as arguments, so the test leaves the environment
// alone.
void TestUserFiles::userFolders()
{
    QFETCH(QString, configVariable);
    QFETCH(QString, stateVariable);
    QFETCH(QString, configHome);
    QFETCH(QString, stateHome);

    const UserFolders folders = ::userFolders(QStringLiteral("/home/ann"), configVariable, stateVariable);
    QCOMPARE(folders.configHome, configHome);
    QCOMPARE(folders.stateHome, stateHome);
}

void TestUserFiles::locations_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("log");

    // Writable and not installed: the ini and the log go beside the executable, named after its
    // base name, so conv.tool gives conv.ini and conv.log.
    QTest::newRow("portable copy") << "/opt/tools/conv.tool" << true << false << "/opt/tools/conv.ini"
                                   << "/opt/tools/conv.log";
    QTest::newRow("read-only folder") << "/opt/tools/conv.tool" << false << false
                                      << "/home/ann/.config/velquin/velquin.ini"
                                      << "/home/ann/.local/state/velquin/velquin.log";
    // Installed wins over writable: the folder of a system-wide binary is never used, even when it
    // can be written.
    QTest::newRow("installed, run by root")
        << "/usr/bin/velquin" << true << true << "/home/ann/.config/velquin/velquin.ini"
        << "/home/ann/.local/state/velquin/velquin.log";
    QTest::newRow("installed, read-only")
        << "/usr/local/bin/velquin" << false << true << "/home/ann/.config/velquin/velquin.ini"
        << "/home/ann/.local/state/velquin/velquin.log";
}

void TestUserFiles::locations()
{
    QFETCH(QString, executable);
    QFETCH(bool, writable);
    QFETCH(bool, installed);
    QFETCH(QString, ini);
    QFETCH(QString, log);

    // Empty variable values, so the defaults under the home apply.
    const AppFileLocations locations = appFileLocations(
        executable, writable, installed, ::userFolders(QStringLiteral("/home/ann"), QString(), QString()));
    QCOMPARE(locations.settingsPath, ini);
    QCOMPARE(locations.logPath, log);
}

void TestUserFiles::foldersCreatedByFirstWrite()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const AppFileLocations locations = appFileLocations(QStringLiteral("/usr/bin/velquin"), false, true,
                                                        ::userFolders(home.path(), QString(), QString()));
    // Nothing exists yet: only a write may create these folders.
    QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/.config")));
    QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/.local")));

    {
        SettingsFile settings(locations.settingsPath);
        settings.setValue(QStringLiteral("mainwindow/saveState"), true);
        settings.sync();
        // NoError after sync shows that the write succeeded, missing folders and all.
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    // Read back with a plain QSettings in ini format.
    QVERIFY(
        QSettings(locations.settingsPath, QSettings::IniFormat).value(QStringLiteral("mainwindow/saveState")).toBool());

    const QString oldLog = AppGlobals::instance()->logFilePath;
    // The log path is swapped in for this one line and put back at once, so later tests log where
    // they did before.
    AppGlobals::instance()->logFilePath = locations.logPath;
    writeLog(QStringLiteral("первая строка"));
    AppGlobals::instance()->logFilePath = oldLog;
    // The line ends with the closing bracket and space of the time stamp, then the message and a
    // newline.
    QVERIFY(testsupport::readBytes(locations.logPath).endsWith(QStringLiteral("] первая строка\n").toUtf8()));
}

// Opening and closing a window that changed nothing must write no settings, so the home stays
// empty.
void TestUserFiles::nothingWrittenNoFolder()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const AppFileLocations locations = appFileLocations(QStringLiteral("/usr/bin/velquin"), false, true,
                                                        ::userFolders(home.path(), QString(), QString()));
    {
        MainWindow window(locations.settingsPath);
        window.close();
    }
    // Hidden is needed because .config and .local start with a dot.
    QVERIFY(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestUserFiles::openLog_data()
{
    QTest::addColumn<bool>("logExists");
    QTest::addColumn<QString>("status");  // %1: the log's path

    QTest::newRow("no log yet") << false << "Журнал ещё не создан: %1";
    // Without xdg-mime to name the desktop's viewer, the folder opens (tst_startup has the rest).
    QTest::newRow("log written") << true << "Открыта папка журнала: %1";
}

void TestUserFiles::openLog()
{
    QFETCH(bool, logExists);
    QFETCH(QString, status);

    // Nested folders that don't exist yet, so the log's folder exists only once a line has been
    // written.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logPath = dir.filePath(QStringLiteral("state/velquin/velquin.log"));
    const QString oldLog = AppGlobals::instance()->logFilePath;
    AppGlobals::instance()->logFilePath = logPath;
    if (logExists)
        writeLog(QStringLiteral("строка"));

    UrlRecorder recorder;
    // Catches every file URL the program asks the desktop to open.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    const QByteArray oldPath = qgetenv("PATH");
    // A PATH holding only the empty temporary folder finds no helper program, so opening falls
    // back to the log's folder.
    qputenv("PATH", QFile::encodeName(dir.path()));
    MainWindow window(dir.filePath(QStringLiteral("velquin.ini")));
    QVERIFY(window.ui->menuFile->actions().contains(window.ui->actionFileOpenLog));
    window.ui->actionFileOpenLog->trigger();
    // Restored before any check, since a failing QCOMPARE returns and would leave PATH and the
    // handler changed for later tests.
    qputenv("PATH", oldPath);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    AppGlobals::instance()->logFilePath = oldLog;

    QCOMPARE(window.ui->statusBar->currentMessage(), status.arg(logPath));
    if (logExists)
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(logPath).absolutePath())});
    else
        QVERIFY(recorder.opened.isEmpty());
}

QTEST_MAIN(TestUserFiles)
#include "tst_userfiles.moc"
