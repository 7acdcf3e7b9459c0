// What start-up gives the window beyond the tabs: Qt's own texts in Russian, the program's
// icon, a start size within the screen, the geometry kept with the remembered state, and a
// start without warnings.

#include "app/mainwindow.h"
#include "app/startup.h"
#include "testsupport/testsupport.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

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

private slots:
    void initTestCase();
    void qtTextsInRussian_data();
    void qtTextsInRussian();
    void constructionPrintsNoWarning();
    void windowHasTheIcon();
    void startSizeFitsTheScreen();
    void geometryKeptWithTheState_data();
    void geometryKeptWithTheState();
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
    const QSize userSize(500, 350);
    {
        MainWindow window(ini);
        startSize = window.size();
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

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
