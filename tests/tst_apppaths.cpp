// Where the settings file and the activity log lie: next to the executable, named after its file
// name up to the first dot.

#include "app/apppaths.h"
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

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
