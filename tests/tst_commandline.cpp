// The command line: a file or a folder to open, --help and --version, and what the window does
// with the path it is given.

#include "app/commandline.h"
#include "app/mainwindow.h"
#include "tabs/recodefilestab.h"
#include "tabs/recodetexttab.h"
#include "testsupport/scripteddialogs.h"
#include "testsupport/testsupport.h"
#include "ui_mainwindow.h"
#include "ui_recodefilestab.h"
#include "ui_recodetexttab.h"
#include "velquin_version.h"
#include "widgets/dialogs.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(CommandLineRequest::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parsing_data();
    void parsing();
    void helpNamesThePath();
    void openPath_data();
    void openPath();
    void missingFileIsReported();
};

void TestCommandLine::initTestCase()
{
    testsupport::prepareApp();
}

void TestCommandLine::parsing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLineRequest::Action>("action");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("ignored");
    QTest::addColumn<QString>("output");

    using R = CommandLineRequest;
    const QStringList none;
    QTest::newRow("no arguments") << QStringList{} << R::OpenWindow << "" << none << "";
    QTest::newRow("absolute file") << QStringList{"/data/письмо.txt"} << R::OpenWindow << "/data/письмо.txt" << none
                                   << "";
    QTest::newRow("relative to the working folder")
        << QStringList{"docs/../a.txt"} << R::OpenWindow << "/work/dir/a.txt" << none << "";
    QTest::newRow("current folder") << QStringList{"."} << R::OpenWindow << "/work/dir" << none << "";
    QTest::newRow("file URL from a desktop")
        << QStringList{"file:///data/%D0%B0.txt"} << R::OpenWindow << "/data/а.txt" << none << "";
    QTest::newRow("several paths: the first opens")
        << QStringList{"/a.txt", "b", "/c"} << R::OpenWindow << "/a.txt" << QStringList{"/work/dir/b", "/c"} << "";
    QTest::newRow("a path after --") << QStringList{"--", "--help"} << R::OpenWindow << "/work/dir/--help" << none
                                     << "";
    QTest::newRow("--version") << QStringList{"--version"} << R::PrintVersion << "" << none
                               << "velquin " VELQUIN_VERSION "\n";
    QTest::newRow("-v wins over a path") << QStringList{"/a.txt", "-v"} << R::PrintVersion << "" << none
                                         << "velquin " VELQUIN_VERSION "\n";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << R::Refuse << "" << none
                                    << "Unknown option 'frobnicate'.";
}

void TestCommandLine::parsing()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLineRequest::Action, action);
    QFETCH(QString, path);
    QFETCH(QStringList, ignored);
    QFETCH(QString, output);

    arguments.prepend(QStringLiteral("/usr/bin/velquin"));
    const CommandLineRequest request = parseCommandLine(arguments, QStringLiteral("/work/dir"));
    QCOMPARE(request.action, action);
    QCOMPARE(request.path, path);
    QCOMPARE(request.ignoredPaths, ignored);
    QCOMPARE(request.output, output);
}

void TestCommandLine::helpNamesThePath()
{
    for (const char *option : {"--help", "-h"}) {
        const CommandLineRequest request =
            parseCommandLine({QStringLiteral("velquin"), QString::fromLatin1(option)}, QDir::currentPath());
        QCOMPARE(request.action, CommandLineRequest::PrintHelp);
        QVERIFY2(request.output.contains(QStringLiteral("--version")), qPrintable(request.output));
        QVERIFY2(request.output.contains(QStringLiteral("[путь]")), qPrintable(request.output));
    }
}

void TestCommandLine::openPath_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("file") << false;
    QTest::newRow("folder") << true;
}

void TestCommandLine::openPath()
{
    QFETCH(bool, folder);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("texts/sub")));
    const QString text = QStringLiteral("Привет, мир!\n");
    const QString file = dir.filePath(QStringLiteral("texts/a.txt"));
    const QString nested = dir.filePath(QStringLiteral("texts/sub/b.txt"));
    QVERIFY(testsupport::writeBytes(file, text.toUtf8()));
    QVERIFY(testsupport::writeBytes(nested, text.toUtf8()));
    QVERIFY(testsupport::writeBytes(dir.filePath(QStringLiteral("texts/c.dat")), "x"));

    testsupport::ScriptedDialogs answerer;
    MainWindow window(dir.filePath(QStringLiteral("velquin.ini")));
    window.openPath(folder ? dir.filePath(QStringLiteral("texts")) : file);

    QVERIFY(answerer.requests.isEmpty());
    if (folder) {
        QCOMPARE(window.ui->tabWidget->currentWidget(), window.recodeFilesTab);
        QCOMPARE(window.recodeFilesTab->ui->pathEdit->text(), dir.filePath(QStringLiteral("texts")));
        // Searched with the tab's mask, "*.txt" at first start.
        QCOMPARE(window.recodeFilesTab->filesModel->stringList(), (QStringList{file, nested}));
    } else {
        QCOMPARE(window.ui->tabWidget->currentWidget(), window.recodeTextTab);
        // Opened in the charset detected for it.
        QCOMPARE(window.recodeTextTab->ui->fromTextEdit->toPlainText(), text);
        QCOMPARE(window.ui->statusBar->currentMessage(),
                 QStringLiteral("Открыт файл %1 в кодировке utf-8 (определена автоматически)").arg(file));
        QVERIFY(window.recodeFilesTab->filesModel->stringList().isEmpty());
    }
}

void TestCommandLine::missingFileIsReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("нет такого.txt"));

    testsupport::ScriptedDialogs answerer;
    MainWindow window(dir.filePath(QStringLiteral("velquin.ini")));
    window.openPath(missing);

    QCOMPARE(answerer.requests.size(), 1);
    QCOMPARE(answerer.requests.first().kind, DialogRequest::Critical);
    QVERIFY(answerer.requests.first().text.contains(missing));
    QVERIFY(!QFileInfo::exists(missing));
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
