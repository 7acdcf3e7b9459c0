// Where the settings file and the activity log lie: next to the executable, named after its file
// name up to the first dot.

#include "text/apppaths.h"
#include "app/startup.h"
#include "text/appglobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

class TestAppPaths : public QObject
{
    Q_OBJECT

private slots:
    void companionFile_data();
    void companionFile();
    void pathsOfTheRunningProgram();
    void windowAndCommandLineShareTheirPlaces_data();
    void windowAndCommandLineShareTheirPlaces();
};

void TestAppPaths::companionFile_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("ini");

    QTest::newRow("several dots") << "D:/Tools/conv.tool.exe"
                                  << "D:/Tools/conv.log"
                                  << "D:/Tools/conv.ini";
    QTest::newRow("drive root keeps its slash") << "C:/conv.exe"
                                                << "C://conv.log"
                                                << "C://conv.ini";
    QTest::newRow("no dot") << "D:/Tools/conv"
                            << "D:/Tools/conv.log"
                            << "D:/Tools/conv.ini";
    QTest::newRow("unix program") << "/usr/bin/velquin"
                                  << "/usr/bin/velquin.log"
                                  << "/usr/bin/velquin.ini";
    QTest::newRow("dot in a folder name") << "/opt/v1.2/velquin"
                                          << "/opt/v1.2/velquin.log"
                                          << "/opt/v1.2/velquin.ini";
    QTest::newRow("command-line twin") << "/opt/velquin/velquin-cli"
                                       << "/opt/velquin/velquin.log"
                                       << "/opt/velquin/velquin.ini";
    QTest::newRow("renamed twin") << "D:/Tools/conv-cli.exe"
                                  << "D:/Tools/conv.log"
                                  << "D:/Tools/conv.ini";
    QTest::newRow("a name that is only the suffix") << "/opt/x/-cli"
                                                    << "/opt/x/-cli.log"
                                                    << "/opt/x/-cli.ini";
    QTest::newRow("Cyrillic and spaces") << "D:/Мои программы/конвертер.exe"
                                         << "D:/Мои программы/конвертер.log"
                                         << "D:/Мои программы/конвертер.ini";
}

void TestAppPaths::companionFile()
{
    QFETCH(QString, executable);
    QFETCH(QString, log);
    QFETCH(QString, ini);

    QCOMPARE(companionFilePath(executable, QStringLiteral(".log")), log);
    QCOMPARE(companionFilePath(executable, QStringLiteral(".ini")), ini);
}

// The test program is a portable copy in its build folder: its files lie next to it when the
// user may write there, and in the user's own folders when not (a build tree owned by someone
// else, a read-only checkout).
void TestAppPaths::pathsOfTheRunningProgram()
{
    const QString folder = QCoreApplication::applicationDirPath();
    QString log = folder + QLatin1String("/tst_apppaths.log");
    QString ini = folder + QLatin1String("/tst_apppaths.ini");
    if (!QFileInfo(folder).isWritable()) {
        const UserFolders user = userFolders(QDir::homePath(), qEnvironmentVariable("XDG_CONFIG_HOME"),
                                             qEnvironmentVariable("XDG_STATE_HOME"));
        log = user.stateHome + QLatin1String("/velquin/velquin.log");
        ini = user.configHome + QLatin1String("/velquin/velquin.ini");
    }
    QCOMPARE(logFilePathForApp(), log);
    QCOMPARE(settingsFilePathForApp(), ini);

    // Start-up points the activity log there; it writes nothing yet.
    const bool logExisted = QFileInfo::exists(log);
    prepareAppGlobals();
    QCOMPARE(AppGlobals::instance()->logFilePath, log);
    QCOMPARE(QFileInfo::exists(log), logExisted);
}

void TestAppPaths::windowAndCommandLineShareTheirPlaces_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("stem");  // every state file is this stem and its suffix
    QTest::addColumn<QString>("ini");

    QTest::newRow("portable") << true << false << "/opt/velquin/velquin"
                              << "/opt/velquin/velquin.ini";
    QTest::newRow("installed") << true << true << "/home/ann/.local/state/velquin/velquin"
                               << "/home/ann/.config/velquin/velquin.ini";
    QTest::newRow("read-only folder") << false << false << "/home/ann/.local/state/velquin/velquin"
                                      << "/home/ann/.config/velquin/velquin.ini";
}

// velquin-cli beside velquin reads and writes the very files of the window, so that undo in one
// undoes a batch of the other, and a batch of one keeps the other from starting its own.
void TestAppPaths::windowAndCommandLineShareTheirPlaces()
{
    QFETCH(bool, writable);
    QFETCH(bool, installed);
    QFETCH(QString, stem);
    QFETCH(QString, ini);

    const UserFolders user = userFolders(QStringLiteral("/home/ann"), QString(), QString());
    const AppFileLocations window = appFileLocations(QStringLiteral("/opt/velquin/velquin"), writable, installed, user);
    const AppFileLocations cli =
        appFileLocations(QStringLiteral("/opt/velquin/velquin-cli"), writable, installed, user);
    for (const AppFileLocations &places : {window, cli}) {
        QCOMPARE(places.settingsPath, ini);
        QCOMPARE(places.logPath, stem + QLatin1String(".log"));
        QCOMPARE(places.journalPath, stem + QLatin1String(".journal"));
        QCOMPARE(places.journalFolder, stem + QLatin1String(".journal.d"));
        QCOMPARE(places.lockPath, stem + QLatin1String(".lock"));
    }
}

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
