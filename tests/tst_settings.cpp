// The main window's settings file: what a start restores, what closing saves, and that the
// remember-tab-state option alone is written when the user toggles it.

#include "app/mainwindow.h"
#include "tabs/recodetexttab.h"
#include "testsupport/testsupport.h"
#include "ui_mainwindow.h"
#include "ui_recodetexttab.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The window's settings file, in a folder of its own that each test gets afresh.
QString g_iniPath;

// Every test reads the settings path through here, and it only points at the current test's folder
// once init() has set it.
QString iniPath()
{
    return g_iniPath;
}

// Lets the user's own close of the window run as the close button would.
void closeWindow(MainWindow &window, bool throughMenu)
{
    // The data-driven tests run both routes, so a save or a skipped save that depends on only one
    // of them shows up as a failing row.
    if (throughMenu)
        window.ui->actionFileExit->trigger();
    else
        window.close();
}

}  // namespace

// Qt Test calls init() before and cleanup() after every test function and every data row, so each
// row starts with a new folder and no settings file.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartWritesNothing_data();
    void firstStartWritesNothing();
    void currentTabAtStart_data();
    void currentTabAtStart();
    void currentTabLoadedAnyTime_data();
    void currentTabLoadedAnyTime();
    void charsetsMatchExactly_data();
    void charsetsMatchExactly();
    void optionWrittenOnlyWhenToggled();
    void loadingDoesNotWriteOptionBack();
    void saveAndLoadCycle();

private:
    // The returned pointer decides when the window is destroyed, and tests use scopes or reset()
    // to check the file after its destructor has run.
    std::unique_ptr<MainWindow> openWindow();

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettings::initTestCase()
{
    // Several tests close their window, and this keeps a closed last window from asking the
    // application to quit while later tests still need it.
    QApplication::setQuitOnLastWindowClosed(false);
    testsupport::prepareApp();
}

void TestSettings::init()
{
    // A new folder each time means one row's settings file can never leak into the next.
    m_dir = std::make_unique<QTemporaryDir>();
    // If the folder cannot be created, the test stops here before a window gets a path inside a
    // missing folder.
    QVERIFY(m_dir->isValid());
    // Only the path is set here. The file itself does not exist until a window writes it, and
    // several tests check that.
    g_iniPath = m_dir->filePath(QStringLiteral("velquin.ini"));
}

void TestSettings::cleanup()
{
    // Deleting the temporary directory also removes any settings file in it. This runs even after
    // a failed check.
    m_dir.reset();
}

std::unique_ptr<MainWindow> TestSettings::openWindow()
{
    auto window = std::make_unique<MainWindow>(iniPath());
    // The window is shown so that isVisible() after a close tells whether the close actually hid
    // it.
    window->show();
    return window;
}

void TestSettings::firstStartWritesNothing_data()
{
    QTest::addColumn<bool>("throughMenu");
    QTest::newRow("close button") << false;
    QTest::newRow("File, Exit") << true;
}

void TestSettings::firstStartWritesNothing()
{
    QFETCH(bool, throughMenu);
    {
        auto window = openWindow();
        // With no settings file, the window starts on the first tab, the option is off, there is
        // no status message, and both charsets are windows-1251.
        QCOMPARE(window->ui->tabWidget->currentIndex(), 0);
        QVERIFY(!window->ui->actionSettingsSaveState->isChecked());
        QVERIFY(window->ui->statusBar->currentMessage().isEmpty());
        QCOMPARE(window->recodeTextTab->ui->fromCharsetCombo->currentText(), QStringLiteral("windows-1251"));
        QCOMPARE(window->recodeTextTab->ui->toCharsetCombo->currentText(), QStringLiteral("windows-1251"));

        // The user works, but never turns the option on.
        window->recodeTextTab->ui->fromCharsetCombo->setCurrentText(QStringLiteral("koi8-r"));
        // Moving to the last tab gives a save something that differs from the defaults, so an
        // unwanted save would be visible.
        window->ui->tabWidget->setCurrentIndex(window->ui->tabWidget->count() - 1);
        closeWindow(*window, throughMenu);
        QVERIFY(!window->isVisible());
    }
    // This is checked after the window is destroyed, so neither closing nor destruction may have
    // created the file.
    QVERIFY(!QFileInfo::exists(iniPath()));
}

void TestSettings::currentTabAtStart_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("3") << "3";
    QTest::newRow("1") << "1";
    QTest::newRow("7") << "7";
    QTest::newRow("-1") << "-1";
    QTest::newRow("not a number") << "abc";
    QTest::newRow("the last tab") << "last";
}

void TestSettings::currentTabAtStart()
{
    QFETCH(QString, stored);
    // The last tab's index depends on how many tabs the window has.
    const int tabCount = MainWindow(iniPath()).ui->tabWidget->count();
    QVERIFY(tabCount >= 1);
    if (stored == QLatin1String("last"))
        stored = QString::number(tabCount - 1);
    // The text is written raw rather than through QSettings, so values such as "abc" reach the
    // file exactly as given.
    QVERIFY(testsupport::writeBytes(iniPath(), "[mainwindow]\ncurrentTab=" + stored.toLatin1() + "\n"));

    bool isNumber = false;
    const int index = stored.toInt(&isNumber);
    // Only a number from 0 to tabCount - 1 is kept, and everything else falls back to 0. With four
    // tabs, "7" and "-1" give 0, and so does "abc" because toInt() fails.
    const int expected = isNumber && index >= 0 && index < tabCount ? index : 0;

    auto window = openWindow();
    QCOMPARE(window->ui->tabWidget->currentIndex(), expected);
}

void TestSettings::currentTabLoadedAnyTime_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");  // -1: the tab stays as it was
    // These rows assume four tabs. A number outside 0 to 3 leaves the tab where it was, while
    // "abc" or an empty value moves it to 0.
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("one past the last") << "4" << -1;
    QTest::newRow("7") << "7" << -1;
    QTest::newRow("-1") << "-1" << -1;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestSettings::currentTabLoadedAnyTime()
{
    QFETCH(QString, stored);
    QFETCH(int, expected);

    // Exactly four tabs, whatever the window has today: extra plain pages if it has fewer.
    auto window = openWindow();
    QTabWidget *tabs = window->ui->tabWidget;
    // With more than four tabs, the "one past the last" row would point at a real tab, so the rows
    // would no longer hold.
    if (tabs->count() > 4)
        QSKIP("The window has more than four tabs");
    while (tabs->count() < 4)
        tabs->addTab(new QWidget, QStringLiteral("extra"));
    // Starting on tab 2, which differs from both 0 and 3, shows whether a row moved the tab or
    // left it alone.
    const int before = 2;
    tabs->setCurrentIndex(before);

    QVERIFY(testsupport::writeBytes(iniPath(), "[mainwindow]\ncurrentTab=" + stored.toLatin1() + "\n"));
    SettingsFile settings(iniPath());
    // Loading into a window that is already open checks that currentTab is handled the same way
    // outside construction.
    window->loadSettings(&settings);
    // For example, "7" has expected -1, so the tab must still be 2, while "abc" must move it to 0.
    QCOMPARE(tabs->currentIndex(), expected < 0 ? before : expected);
}

void TestSettings::charsetsMatchExactly_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    // The stored name must match an entry exactly. Case, a trailing space or an unknown target
    // leaves the default windows-1251.
    QTest::newRow("from utf-8") << "charsetFrom"
                                << "utf-8"
                                << "utf-8";
    QTest::newRow("from UTF-8 matches nothing") << "charsetFrom"
                                                << "UTF-8"
                                                << "windows-1251";
    QTest::newRow("from with a trailing space") << "charsetFrom"
                                                << "koi8-r "
                                                << "windows-1251";
    QTest::newRow("from ISO 8859-5") << "charsetFrom"
                                     << "ISO 8859-5"
                                     << "ISO 8859-5";
    QTest::newRow("from empty") << "charsetFrom"
                                << ""
                                << "windows-1251";
    QTest::newRow("to cp866") << "charsetTo"
                              << "cp866"
                              << "cp866";
    QTest::newRow("to utf-8 (BOM) is no target") << "charsetTo"
                                                 << "utf-8 (BOM)"
                                                 << "windows-1251";
    QTest::newRow("to KOI8-R matches nothing") << "charsetTo"
                                               << "KOI8-R"
                                               << "windows-1251";
}

void TestSettings::charsetsMatchExactly()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    {
        // The writer lives in its own block, so its destructor writes the value to disk before the
        // window reads the file.
        QSettings writer(iniPath(), QSettings::IniFormat);
        writer.setValue(QStringLiteral("recodetext/") + key, stored);
    }

    auto window = openWindow();
    QComboBox *combo = key == QLatin1String("charsetFrom") ? window->recodeTextTab->ui->fromCharsetCombo
                                                           : window->recodeTextTab->ui->toCharsetCombo;
    QCOMPARE(combo->currentText(), expected);
}

void TestSettings::optionWrittenOnlyWhenToggled()
{
    auto window = openWindow();
    QVERIFY(!QFileInfo::exists(iniPath()));

    // Each trigger() flips the checkable action. The first one turns the option on and must write
    // the file straight away.
    window->ui->actionSettingsSaveState->trigger();
    QVERIFY(window->ui->actionSettingsSaveState->isChecked());
    // On disk at once, and nothing but the option.
    QVERIFY(QFileInfo::exists(iniPath()));
    {
        QSettings reader(iniPath(), QSettings::IniFormat);
        // The file must hold exactly one key, so nothing else the window knows is saved with the
        // option.
        QCOMPARE(reader.allKeys(), QStringList{QStringLiteral("mainwindow/saveState")});
        QCOMPARE(reader.value(QStringLiteral("mainwindow/saveState")).toString(), QStringLiteral("true"));
    }

    // Turning the option off rewrites the same key as "false" rather than removing it.
    window->ui->actionSettingsSaveState->trigger();
    QVERIFY(!window->ui->actionSettingsSaveState->isChecked());
    {
        QSettings reader(iniPath(), QSettings::IniFormat);
        QCOMPARE(reader.allKeys(), QStringList{QStringLiteral("mainwindow/saveState")});
        QCOMPARE(reader.value(QStringLiteral("mainwindow/saveState")).toString(), QStringLiteral("false"));
    }

    // With the option off, closing adds nothing.
    window->recodeTextTab->ui->toCharsetCombo->setCurrentText(QStringLiteral("cp866"));
    closeWindow(*window, false);
    // The file is read only after the window is destroyed, so its destructor must not add keys
    // either.
    window.reset();
    QSettings reader(iniPath(), QSettings::IniFormat);
    QCOMPARE(reader.allKeys(), QStringList{QStringLiteral("mainwindow/saveState")});
}

void TestSettings::loadingDoesNotWriteOptionBack()
{
    // A rewrite by the settings object would drop the comment and the spaces.
    const QByteArray handWritten = "; written by hand\n[mainwindow]\nsaveState = true\n";
    QVERIFY(testsupport::writeBytes(iniPath(), handWritten));

    auto window = openWindow();
    // The checked option shows the spaced "saveState = true" line was read correctly.
    QVERIFY(window->ui->actionSettingsSaveState->isChecked());
    window.reset();  // destroyed without closing: nothing asks for a save
    // The bytes are compared after destruction, so both construction and teardown must leave the
    // hand-written file as it was.
    QCOMPARE(testsupport::readBytes(iniPath()), handWritten);
}

void TestSettings::saveAndLoadCycle()
{
    // The last tab's index is taken from the live window and kept outside the block for the checks
    // that follow.
    int lastTab = 0;
    {
        auto window = openWindow();
        lastTab = window->ui->tabWidget->count() - 1;
        window->recodeTextTab->ui->fromCharsetCombo->setCurrentText(QStringLiteral("koi8-r"));
        window->recodeTextTab->ui->toCharsetCombo->setCurrentText(QStringLiteral("cp866"));
        window->ui->tabWidget->setCurrentIndex(lastTab);
        // The option is switched on after the changes, and closing through File, Exit then saves
        // the tab and both charsets.
        window->ui->actionSettingsSaveState->trigger();
        closeWindow(*window, true);
    }
    {
        QSettings reader(iniPath(), QSettings::IniFormat);
        // The tab index is stored as a decimal number, for example "3" when the window has four
        // tabs.
        QCOMPARE(reader.value(QStringLiteral("mainwindow/currentTab")).toString(), QString::number(lastTab));
        QCOMPARE(reader.value(QStringLiteral("mainwindow/saveState")).toString(), QStringLiteral("true"));
        QCOMPARE(reader.value(QStringLiteral("recodetext/charsetFrom")).toString(), QStringLiteral("koi8-r"));
        QCOMPARE(reader.value(QStringLiteral("recodetext/charsetTo")).toString(), QStringLiteral("cp866"));
    }
    {
        // The next start restores it all; turning the option off then saves nothing else.
        auto window = openWindow();
        QCOMPARE(window->ui->tabWidget->currentIndex(), lastTab);
        QVERIFY(window->ui->actionSettingsSaveState->isChecked());
        QCOMPARE(window->recodeTextTab->ui->fromCharsetCombo->currentText(), QStringLiteral("koi8-r"));
        QCOMPARE(window->recodeTextTab->ui->toCharsetCombo->currentText(), QStringLiteral("cp866"));

        window->recodeTextTab->ui->fromCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
        window->recodeTextTab->ui->toCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
        window->ui->tabWidget->setCurrentIndex(0);
        // The option goes off before closing, so none of these new values may replace what was
        // saved before.
        window->ui->actionSettingsSaveState->trigger();
        // This close uses the close button, so the save path through the menu and the skip path
        // through the button are both exercised.
        closeWindow(*window, false);
    }
    {
        // What was saved last while the option was on still comes back.
        auto window = openWindow();
        // Each value matches the first session's, which shows the second session's changes never
        // reached the file.
        QCOMPARE(window->ui->tabWidget->currentIndex(), lastTab);
        QVERIFY(!window->ui->actionSettingsSaveState->isChecked());
        QCOMPARE(window->recodeTextTab->ui->fromCharsetCombo->currentText(), QStringLiteral("koi8-r"));
        QCOMPARE(window->recodeTextTab->ui->toCharsetCombo->currentText(), QStringLiteral("cp866"));
    }
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT test class is
// declared in this .cpp file.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
