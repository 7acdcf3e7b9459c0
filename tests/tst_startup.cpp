// What start-up gives the window beyond the tabs: Qt's own texts in Russian, the program's
// icon, a start size within the screen and a minimum one, the geometry kept with the remembered
// state, a start without warnings, the keys that switch tabs, and the log shown outside the
// program.

#include "app/mainwindow.h"
#include "app/startup.h"
#include "tabs/abouttab.h"
#include "tabs/recodefilestab.h"
#include "tabs/recodetexttab.h"
#include "text/appglobals.h"
#include "testsupport/testsupport.h"
#include "text/filenamecodec.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QProcess>
#include <QTextCodec>
#include <QtTest>

#include <cstdlib>

namespace {
QStringList g_messages;

void recordMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_messages.append(message);
}
}  // namespace

class TestStartup : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop while a URL is opened.
    void recordOpenedUrl(const QUrl &url) { openedUrls.append(url); }

private slots:
    void initTestCase();
    void qtTextsInRussian_data();
    void qtTextsInRussian();
    void constructionPrintsNoWarning();
    void windowHasTheIcon();
    void startSizeFitsTheScreen();
    void geometryKeptWithTheState_data();
    void geometryKeptWithTheState();
    void minimumSize();
    void ctrlTabSwitchesTabs_data();
    void ctrlTabSwitchesTabs();
    void logNeverOpensInVelquin_data();
    void logNeverOpensInVelquin();
    void fileNameCodecFollowsTheLocale_data();
    void fileNameCodecFollowsTheLocale();

private:
    QList<QUrl> openedUrls;
};

void TestStartup::initTestCase()
{
    testsupport::prepareApp();
}

void TestStartup::qtTextsInRussian_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");

    // File dialogs, their overwrite question, and the buttons of every box.
    QTest::newRow("save dialog title") << "QFileDialog"
                                       << "Save As";
    QTest::newRow("look in") << "QFileDialog"
                             << "Look in:";
    QTest::newRow("replace question") << "QFileDialog"
                                      << "%1 already exists.\nDo you want to replace it?";
    QTest::newRow("yes button") << "QPlatformTheme"
                                << "&Yes";
    QTest::newRow("cancel button") << "QPlatformTheme"
                                   << "Cancel";
}

void TestStartup::qtTextsInRussian()
{
    QFETCH(QString, context);
    QFETCH(QString, source);

    const QString qm = QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
    if (!QFileInfo::exists(qm))
        QSKIP(qPrintable(QStringLiteral("%1 is not installed (package qttranslations5-l10n)").arg(qm)));

    // Whatever language the test runs in, start-up switches Qt's texts to Russian.
    static const bool installed = installQtTranslation();
    QVERIFY(installed);
    const QString text = QCoreApplication::translate(context.toLatin1().constData(), source.toLatin1().constData());
    QVERIFY2(text != source, qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[а-яА-Я]"))), qPrintable(text));
}

void TestStartup::constructionPrintsNoWarning()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    {
        MainWindow window(dir.filePath(QStringLiteral("velquin.ini")));
    }
    qInstallMessageHandler(previous);
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(QLatin1Char('\n'))));
}

void TestStartup::windowHasTheIcon()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    setUpApplication();
    MainWindow window(dir.filePath(QStringLiteral("velquin.ini")));
    const QIcon icon = window.windowIcon();
    QVERIFY(!icon.isNull());
    for (int size : {16, 32, 48, 256})
        QCOMPARE(icon.pixmap(size, size).size(), QSize(size, size));
}

void TestStartup::startSizeFitsTheScreen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MainWindow window(dir.filePath(QStringLiteral("velquin.ini")));
    // The test screen (800 x 600) is narrower than the forms: the window still fits, frame and
    // all, and the tabs scroll instead of pushing the window past the screen's edge.
    const QSize room = window.screen()->availableGeometry().size() * 0.9;
    QVERIFY2(window.ui->tabWidget->minimumSizeHint().width() > room.width(), "the forms fit the test screen");
    QCOMPARE(window.width(), room.width());
    QVERIFY(window.height() <= room.height());
    QVERIFY(window.minimumSizeHint().width() <= window.width());
    QVERIFY(window.minimumSizeHint().height() <= window.height());
}

void TestStartup::geometryKeptWithTheState_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("option on: kept") << true;
    QTest::newRow("option off: not kept") << false;
}

void TestStartup::geometryKeptWithTheState()
{
    QFETCH(bool, remember);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("velquin.ini"));
    QSize startSize;
    QSize userSize;
    {
        MainWindow window(ini);
        startSize = window.size();
        userSize = window.minimumSize() + QSize(0, 20);
        QVERIFY(startSize != userSize);
        if (remember)
            window.ui->actionSettingsSaveState->trigger();
        window.resize(userSize);
        window.close();
    }
    MainWindow next(ini);
    QCOMPARE(next.size(), remember ? userSize : startSize);
    QCOMPARE(QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("mainwindow/geometry")), remember);
}

void TestStartup::minimumSize()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MainWindow window(dir.filePath(QStringLiteral("velquin.ini")));
    const QSize minimum = window.minimumSize();
    const QSize room = window.screen()->availableGeometry().size() * 0.9;
    // Every tab's label stays readable without the tab bar's scroll arrows, unless the screen is
    // narrower than that (the test screen is 800 pixels wide)...
    const int tabBarWidth = window.ui->tabWidget->tabBar()->sizeHint().width();
    QVERIFY2(minimum.width() >= qMin(tabBarWidth, room.width()),
             qPrintable(QStringLiteral("%1 < %2").arg(minimum.width()).arg(tabBarWidth)));
    QVERIFY(minimum.width() <= room.width() && minimum.height() <= room.height());
    QVERIFY(minimum.height() >= 300);
    // ...and the window still fits a 1920 x 1080 screen at twice the scale, a desktop's panels
    // included; the about tab fits that width without scrolling.
    QVERIFY(minimum.width() <= 960 && minimum.height() <= 480);
    QVERIFY2(window.aboutTab->minimumSizeHint().width() <= 960,
             qPrintable(QString::number(window.aboutTab->minimumSizeHint().width())));
    window.resize(100, 100);
    QCOMPARE(window.size(), minimum);
}

void TestStartup::ctrlTabSwitchesTabs_data()
{
    QTest::addColumn<int>("startTab");
    QTest::addColumn<QString>("focus");  // object name of the focused widget within that tab
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expectedTab");

    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("combo box, Ctrl+Tab") << 0 << "fromCharsetCombo" << int(Qt::Key_Tab) << ctrl << 1;
    QTest::newRow("text pane, Ctrl+Tab") << 0 << "fromTextEdit" << int(Qt::Key_Tab) << ctrl << 1;
    QTest::newRow("text pane, Ctrl+Shift+Tab wraps") << 0 << "fromTextEdit" << int(Qt::Key_Backtab) << ctrlShift << 3;
    QTest::newRow("files tab combo box, Ctrl+Tab") << 1 << "fromCharsetCombo" << int(Qt::Key_Tab) << ctrl << 2;
    QTest::newRow("path field, Ctrl+Page Up") << 1 << "pathEdit" << int(Qt::Key_PageUp) << ctrl << 0;
    QTest::newRow("about page, Ctrl+Tab wraps") << 3 << "textBrowser" << int(Qt::Key_Tab) << ctrl << 0;
    QTest::newRow("plain Tab moves the focus only") << 1 << "pathEdit" << int(Qt::Key_Tab) << 0 << 1;
}

void TestStartup::ctrlTabSwitchesTabs()
{
    QFETCH(int, startTab);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expectedTab);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MainWindow window(dir.filePath(QStringLiteral("velquin.ini")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.ui->tabWidget->setCurrentIndex(startTab);
    QWidget *target = window.ui->tabWidget->widget(startTab)->findChild<QWidget *>(focus);
    QVERIFY2(target, qPrintable(focus));
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(window.ui->tabWidget->currentIndex(), expectedTab);
}

void TestStartup::logNeverOpensInVelquin_data()
{
    QTest::addColumn<QString>("xdgMime");  // the script standing in for xdg-mime; empty: none
    QTest::addColumn<bool>("folder");  // whether the folder opens rather than the log itself
    QTest::addColumn<QString>("status");

    const QString answer = QStringLiteral("#!/bin/sh\n[ \"$*\" = \"query default text/plain\" ] || exit 3\necho %1\n");
    QTest::newRow("another program shows text") << answer.arg("org.gnome.TextEditor.desktop") << false << "Журнал: ";
    QTest::newRow("Velquin is the default") << answer.arg("velquin.desktop") << true << "сама Velquin";
    QTest::newRow("no default at all") << QStringLiteral("#!/bin/sh\nexit 0\n") << true << "Открыта папка журнала";
    QTest::newRow("xdg-mime fails") << QStringLiteral("#!/bin/sh\nexit 4\n") << true << "Открыта папка журнала";
    QTest::newRow("no xdg-mime") << QString() << true << "Открыта папка журнала";
}

void TestStartup::logNeverOpensInVelquin()
{
    QFETCH(QString, xdgMime);
    QFETCH(bool, folder);
    QFETCH(QString, status);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    if (!xdgMime.isEmpty()) {
        QFile script(bin + QStringLiteral("/xdg-mime"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(xdgMime.toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QString log = dir.filePath(QStringLiteral("logs/velquin.log"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("logs"))));
    QFile logFile(log);
    QVERIFY(logFile.open(QIODevice::WriteOnly));
    logFile.close();

    const QString previousLog = AppGlobals::instance()->logFilePath;
    const QByteArray previousPath = qgetenv("PATH");
    AppGlobals::instance()->logFilePath = log;
    qputenv("PATH", QFile::encodeName(bin));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "recordOpenedUrl");
    openedUrls.clear();
    {
        MainWindow window(dir.filePath(QStringLiteral("velquin.ini")));
        window.ui->actionFileOpenLog->trigger();
        QVERIFY2(window.ui->statusBar->currentMessage().contains(status),
                 qPrintable(window.ui->statusBar->currentMessage()));
        QVERIFY(window.ui->statusBar->currentMessage().contains(log));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    qputenv("PATH", previousPath);
    AppGlobals::instance()->logFilePath = previousLog;

    QCOMPARE(openedUrls, QList<QUrl>{QUrl::fromLocalFile(folder ? dir.filePath(QStringLiteral("logs")) : log)});
}

// The codec that keeps file names' bytes is for UTF-8 (and C) locales only: under a KOI8-R locale
// the names are KOI8-R. The choice is made from the locale the environment names, which start-up
// sets first, not from the locale the process happened to run in before.
void TestStartup::fileNameCodecFollowsTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("codecInstalled");
    QTest::newRow("C.UTF-8") << "C.UTF-8" << true;
    QTest::newRow("C") << "C" << true;
    QTest::newRow("ru_RU.KOI8-R") << "ru_RU.KOI8-R" << false;
}

void TestStartup::fileNameCodecFollowsTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(bool, codecInstalled);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray localePath;
    if (locale.startsWith(QLatin1String("ru_RU"))) {
        // Debian installs no such locale by default; one is compiled for this test alone.
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"), QStringLiteral("KOI8-R"),
                         dir.filePath(locale)});
        if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit ||
            !QFileInfo::exists(dir.filePath(locale)))
            QSKIP("localedef could not compile ru_RU.KOI8-R (package locales)");
        localePath = QFile::encodeName(dir.path());
    }
    const int code = testsupport::runInChild({}, [&] {
        // The parent's codec goes, and the environment names another locale than the one the
        // process runs in.
        QTextCodec::setCodecForLocale(nullptr);
        if (!localePath.isEmpty())
            setenv("LOCPATH", localePath.constData(), 1);
        setenv("LC_ALL", locale.toLatin1().constData(), 1);
        const bool installed = prepareLocale();
        // "Док" in windows-1251 bytes: kept as escaped bytes by the codec, read as KOI8-R letters
        // without it.
        const bool bytesKept = hasEscapedBytes(QFile::decodeName(QByteArray("\xC4\xEE\xEA")));
        return (installed ? 1 : 0) + (bytesKept ? 2 : 0);
    });
    QCOMPARE(code, codecInstalled ? 3 : 0);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
