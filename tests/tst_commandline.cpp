// The command line: files and folders to open, --help and --version, what the window does with
// the paths it is given, and how the program itself ends on a bad line or without a display.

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
#include <QFile>
#include <QProcess>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// Registers the Action enum with the meta-type system so parsing_data can keep it in a column and
// parsing can QFETCH it.
Q_DECLARE_METATYPE(CommandLineRequest::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parsing_data();
    void parsing();
    void helpNamesThePath();
    void toolkitOptionsLeftOut_data();
    void toolkitOptionsLeftOut();
    void programWithoutDisplay_data();
    void programWithoutDisplay();
    void openPath_data();
    void openPath();
    void missingFileIsReported();
    void severalPathsAreListed();
};

// Runs testsupport's shared application setup once, before the first row of any slot.
void TestCommandLine::initTestCase()
{
    testsupport::prepareApp();
}

// Every row is parsed with "/work/dir" as the working folder, and relative paths are resolved
// against it by text alone: "docs/../a.txt" becomes "/work/dir/docs/../a.txt" and then
// "/work/dir/a.txt". Rows that print something expect no paths, and rows that open the window
// expect empty output.
void TestCommandLine::parsing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLineRequest::Action>("action");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("output");

    using R = CommandLineRequest;
    const QStringList none;
    QTest::newRow("no arguments") << QStringList{} << R::OpenWindow << none << "";
    QTest::newRow("absolute file") << QStringList{"/data/письмо.txt"} << R::OpenWindow
                                   << QStringList{"/data/письмо.txt"} << "";
    QTest::newRow("relative to the working folder")
        << QStringList{"docs/../a.txt"} << R::OpenWindow << QStringList{"/work/dir/a.txt"} << "";
    // "." resolves to the working folder itself, with no trailing "/." or slash.
    QTest::newRow("current folder") << QStringList{"."} << R::OpenWindow << QStringList{"/work/dir"} << "";
    // A desktop hands over a percent-encoded URL, and the path it should give is the decoded local
    // name, not the URL text.
    QTest::newRow("file URL from a desktop")
        << QStringList{"file:///data/%D0%B0.txt"} << R::OpenWindow << QStringList{"/data/а.txt"} << "";
    // A name saved in windows-1251 ("Док.txt"): its bytes, not three U+FFFD that name no file.
    QTest::newRow("file URL with windows-1251 name bytes")
        << QStringList{"file:///data/%C4%EE%EA.txt"} << R::OpenWindow
        << QStringList{QFile::decodeName("/data/\xC4\xEE\xEA.txt")} << "";
    QTest::newRow("several paths, all kept in order")
        << QStringList{"/a.txt", "b", "file:///c"} << R::OpenWindow << QStringList{"/a.txt", "/work/dir/b", "/c"} << "";
    // "--" ends option parsing, so the "--help" after it is a relative file name and not a request
    // for help.
    QTest::newRow("a path after --") << QStringList{"--", "--help"} << R::OpenWindow << QStringList{"/work/dir/--help"}
                                     << "";
    QTest::newRow("--version") << QStringList{"--version"} << R::PrintVersion << none
                               << "velquin " VELQUIN_VERSION "\n";
    // A version option anywhere on the line drops every path, even one given before it.
    QTest::newRow("-v wins over a path") << QStringList{"/a.txt", "-v"} << R::PrintVersion << none
                                         << "velquin " VELQUIN_VERSION "\n";
    // The refusal names the option without its dashes and, unlike the version line, ends without a
    // newline.
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << R::Refuse << none
                                    << "Unknown option 'frobnicate'.";
}

void TestCommandLine::parsing()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLineRequest::Action, action);
    QFETCH(QStringList, paths);
    QFETCH(QString, output);

    // parseCommandLine takes the whole argument list with the program name first, so the name the
    // rows leave out is added here.
    arguments.prepend(QStringLiteral("/usr/bin/velquin"));
    const CommandLineRequest request = parseCommandLine(arguments, QStringLiteral("/work/dir"));
    QCOMPARE(request.action, action);
    QCOMPARE(request.paths, paths);
    QCOMPARE(request.output, output);
}

// Both the long and the short help option must print a usage that lists --version and the path
// argument.
void TestCommandLine::helpNamesThePath()
{
    for (const char *option : {"--help", "-h"}) {
        const CommandLineRequest request =
            parseCommandLine({QStringLiteral("velquin"), QString::fromLatin1(option)}, QDir::currentPath());
        QCOMPARE(request.action, CommandLineRequest::PrintHelp);
        QVERIFY2(request.output.contains(QStringLiteral("--version")), qPrintable(request.output));
        QVERIFY2(request.output.contains(QStringLiteral("[путь …]")), qPrintable(request.output));
        // What several paths do is said where the user looks for it.
        QVERIFY2(request.output.contains(QStringLiteral("Если путей несколько")), qPrintable(request.output));
    }
}

// withoutToolkitOptions drops the toolkit's own options together with any value they take.
// Everything else stays for parseCommandLine to judge, unknown options included.
void TestCommandLine::toolkitOptionsLeftOut_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("nothing of the toolkit's") << QStringList{"a.txt", "--help"} << QStringList{"a.txt", "--help"};
    // "-platform" takes the next argument as its value, so "offscreen" goes too and only "a.txt"
    // stays.
    QTest::newRow("platform and its value") << QStringList{"-platform", "offscreen", "a.txt"} << QStringList{"a.txt"};
    // "--style" is taken out like "-style". "-style=windows" carries its value inline, so nothing
    // after it is taken with it. "-reverse" takes no value, and "--frobnicate" is not the
    // toolkit's, so it stays.
    QTest::newRow("two dashes, style= form, flag")
        << QStringList{"--style", "fusion", "-style=windows", "-reverse", "--frobnicate"}
        << QStringList{"--frobnicate"};
    QTest::newRow("X11 display") << QStringList{"-display", ":1", "b"} << QStringList{"b"};
    // Past "--" nothing is removed, and "--" itself is kept so that parseCommandLine still sees
    // where the paths begin.
    QTest::newRow("after -- all are paths") << QStringList{"--", "-reverse"} << QStringList{"--", "-reverse"};
}

void TestCommandLine::toolkitOptionsLeftOut()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, kept);

    // The program name is prepended to both lists, so the check also shows that the first element
    // is kept as it is.
    arguments.prepend(QStringLiteral("velquin"));
    kept.prepend(QStringLiteral("velquin"));
    QCOMPARE(withoutToolkitOptions(arguments), kept);
}

// The program itself, started where there is no display: a bad line is refused with status 2,
// help and version still print, and a line that wants the window ends with a message instead of
// the toolkit's abort.
void TestCommandLine::programWithoutDisplay_data()
{
    // A run that is refused ends with 2, a run that prints help or version ends with 0, and a run
    // that needs a window it can't get ends with 1. "out" is matched whole when it ends in a
    // newline and as a substring otherwise. "err" lists pieces that must appear in standard error.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("err");

    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << ""
                                    << QStringList{"frobnicate", "velquin --help"};
    // The toolkit option and its value are taken out before parsing, so the refusal names "xyzzy"
    // and not "-platform" or "offscreen".
    QTest::newRow("unknown option after a toolkit option")
        << QStringList{"-platform", "offscreen", "--xyzzy"} << 2 << "" << QStringList{"xyzzy"};
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--version" << QStringList{};
    QTest::newRow("version after a toolkit option")
        << QStringList{"-style", "fusion", "--version"} << 0 << "velquin " VELQUIN_VERSION "\n"
        << QStringList{};
    // A path means the window is wanted. With no display the run ends with status 1 and a message
    // that names DISPLAY.
    QTest::newRow("a file but no display") << QStringList{"/tmp"} << 1 << "" << QStringList{"DISPLAY"};
}

void TestCommandLine::programWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QStringList, err);

    // With these three variables removed, the toolkit finds no display server and no platform
    // named in the environment, whatever the machine running the tests has.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELQUIN_PROGRAM), arguments);
    // One minute covers a slow start, and a program still running after that fails the test here.
    QVERIFY2(program.waitForFinished(60000), "the program ended");
    const QString standardOutput = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString standardError = QString::fromLocal8Bit(program.readAllStandardError());
    // A toolkit abort would end the run with a crash status, so NormalExit is checked before the
    // code.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // On a wrong code the failure message shows the actual code followed by standard error.
    QVERIFY2(program.exitCode() == exitCode, qPrintable(QString::number(program.exitCode()) + ": " + standardError));
    // Output with a trailing newline, such as the version line, must match exactly. Other output,
    // such as help, need only contain the expected text.
    if (out.endsWith(QLatin1Char('\n')))
        QCOMPARE(standardOutput, out);
    else
        QVERIFY2(standardOutput.contains(out), qPrintable(standardOutput));
    for (const QString &part : err)
        QVERIFY2(standardError.contains(part), qPrintable(standardError));
    // A successful run must leave standard error empty, so help and version print no toolkit
    // warnings.
    if (exitCode == 0)
        QCOMPARE(standardError, QString());
}

void TestCommandLine::openPath_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("file") << false;
    QTest::newRow("folder") << true;
}

// The tree holds a.txt, sub/b.txt and c.dat under texts. c.dat lets the folder case show that only
// files matching the mask are listed.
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

    // ScriptedDialogs records every dialog request instead of showing it, and no request is
    // expected when the path opens.
    testsupport::ScriptedDialogs answerer;
    // The settings file lives in the temporary folder, so each run starts from first-start
    // settings.
    MainWindow window(dir.filePath(QStringLiteral("velquin.ini")));
    window.openPath(folder ? dir.filePath(QStringLiteral("texts")) : file);

    QVERIFY(answerer.requests.isEmpty());
    if (folder) {
        // A folder switches to the recode-files tab, puts the folder in its path field and lists
        // the matching files, including the one in sub.
        QCOMPARE(window.ui->tabWidget->currentWidget(), window.recodeFilesTab);
        QCOMPARE(window.recodeFilesTab->ui->pathEdit->text(), dir.filePath(QStringLiteral("texts")));
        // Searched with the tab's mask, "*.txt" at first start.
        QCOMPARE(window.recodeFilesTab->filesModel->stringList(), (QStringList{file, nested}));
    } else {
        // A single file switches to the recode-text tab instead.
        QCOMPARE(window.ui->tabWidget->currentWidget(), window.recodeTextTab);
        // Opened in the charset detected for it.
        QCOMPARE(window.recodeTextTab->ui->fromTextEdit->toPlainText(), text);
        // The status bar names the file and utf-8, marked as found automatically.
        QCOMPARE(window.ui->statusBar->currentMessage(),
                 QStringLiteral("Открыт файл %1 в кодировке utf-8 (определена автоматически)").arg(file));
        // Opening a single file leaves the recode-files list empty.
        QVERIFY(window.recodeFilesTab->filesModel->stringList().isEmpty());
    }
}

// A path that does not exist is reported through exactly one Critical dialog whose text contains
// the path, and trying to open it must not create the file.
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

// Several paths: every one goes to the recode-files list as a drop would put it there (a folder
// searched with the tab's mask, files as they are), and the first file opens in the text tab.
void TestCommandLine::severalPathsAreListed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("texts/sub")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("other")));
    const QString a = dir.filePath(QStringLiteral("texts/a.txt"));
    const QString b = dir.filePath(QStringLiteral("texts/sub/b.txt"));
    const QString c = dir.filePath(QStringLiteral("other/c.txt"));
    const QString d = dir.filePath(QStringLiteral("other/d.dat"));
    QVERIFY(testsupport::writeBytes(a, "a"));
    QVERIFY(testsupport::writeBytes(b, "b"));
    // skipped.dat sits in the listed folder but does not match "*.txt", so the folder search
    // leaves it out. d.dat is named directly and is listed anyway.
    QVERIFY(testsupport::writeBytes(dir.filePath(QStringLiteral("texts/skipped.dat")), "x"));
    QVERIFY(testsupport::writeBytes(c, QStringLiteral("Привет\n").toUtf8()));
    QVERIFY(testsupport::writeBytes(d, "d"));

    testsupport::ScriptedDialogs answerer;
    MainWindow window(dir.filePath(QStringLiteral("velquin.ini")));
    // The folder comes first and then c and d, so c is the first file.
    window.openPaths({dir.filePath(QStringLiteral("texts")), c, d});

    QVERIFY(answerer.requests.isEmpty());
    // The list is sorted before the comparison because only which files are listed is checked, not
    // their order. "other/…" sorts before "texts/…".
    QStringList listed = window.recodeFilesTab->filesModel->stringList();
    listed.sort();
    QCOMPARE(listed, (QStringList{c, d, a, b}));
    // The folder is not a file: c.txt is the first file, opened in the charset found in it.
    QCOMPARE(window.ui->tabWidget->currentWidget(), window.recodeTextTab);
    QCOMPARE(window.recodeTextTab->ui->fromTextEdit->toPlainText(), QStringLiteral("Привет\n"));
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
