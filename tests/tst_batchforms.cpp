// The batch tabs' forms at twice the scale of a 1920 x 1080 screen (960 x 540 logical pixels):
// every tab fits without a scroll bar; the box that lists failed files grows with its details;
// the counts the batches report are written as a Russian reader expects.

#include "app/mainwindow.h"
#include "tabs/recodefilestab.h"
#include "tabs/removebomtab.h"
#include "testsupport/scripteddialogs.h"
#include "testsupport/testsupport.h"
#include "ui_mainwindow.h"
#include "widgets/dialogs.h"
#include "widgets/filecounts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Half of a 1920 x 1080 screen: what a window may take at twice the scale.
constexpr int kLogicalWidth = 960;
constexpr int kLogicalHeight = 540;
// A window manager's title bar and frame, which the window doesn't draw itself.
constexpr int kWindowFrameHeight = 40;

}  // namespace

class TstBatchForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabFitsAtDoubleScale_data();
    void tabFitsAtDoubleScale();
    void detailsGrowWithBox_data();
    void detailsGrowWithBox();
    void countsOfFiles_data();
    void countsOfFiles();

private:
    QWidget *tabNamed(const QString &name) const
    {
        return name == QLatin1String("recode files") ? static_cast<QWidget *>(m_window->recodeFilesTab)
                                                     : static_cast<QWidget *>(m_window->removeBomTab);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<testsupport::ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_window;
};

void TstBatchForms::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QApplication::setQuitOnLastWindowClosed(false);
    testsupport::prepareApp(m_dir.filePath(QStringLiteral("velquin.log")));
}

void TstBatchForms::init()
{
    m_dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    m_window = std::make_unique<MainWindow>(m_dir.filePath(QStringLiteral("velquin.ini")));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TstBatchForms::cleanup()
{
    m_window.reset();
    m_dialogs.reset();
}

void TstBatchForms::tabFitsAtDoubleScale_data()
{
    QTest::addColumn<QString>("tab");
    QTest::newRow("recode files") << "recode files";
    QTest::newRow("remove BOM") << "remove BOM";
}

void TstBatchForms::tabFitsAtDoubleScale()
{
    QFETCH(QString, tab);

    QCOMPARE(m_window->devicePixelRatioF(), 2.0);
    QTabWidget *tabs = m_window->ui->tabWidget;
    QWidget *page = tabNamed(tab);
    tabs->setCurrentWidget(page);

    // What the window needs around a page: its menu, status bar and margins (the window's own
    // minimum less the scroll area's, which holds the tabs), and the tab widget's frame and bar
    // (the tab widget's minimum less that of its widest and tallest pages).
    int widestPage = 0;
    int tallestPage = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        widestPage = std::max(widestPage, tabs->widget(i)->minimumSizeHint().width());
        tallestPage = std::max(tallestPage, tabs->widget(i)->minimumSizeHint().height());
    }
    QScrollArea *scroll = m_window->ui->tabScrollArea;
    const QSize around = m_window->minimumSizeHint() - scroll->minimumSizeHint() + tabs->minimumSizeHint() -
        QSize(widestPage, tallestPage);
    const QSize needed = page->minimumSizeHint() + around;
    QVERIFY2(needed.width() <= kLogicalWidth, qPrintable(QStringLiteral("needs %1 px").arg(needed.width())));
    QVERIFY2(needed.height() <= kLogicalHeight - kWindowFrameHeight,
             qPrintable(QStringLiteral("needs %1 px").arg(needed.height())));

    // In a window of that size, the page is shown whole: no scroll bar, every button as wide as
    // its text asks.
    m_window->resize(needed);
    QTRY_COMPARE(m_window->size(), needed);
    if (page->minimumSizeHint().width() == widestPage)
        QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        QVERIFY2(button->width() >= button->minimumSizeHint().width(), qPrintable(button->objectName()));
        QVERIFY2(button->geometry().right() < page->width(), qPrintable(button->objectName()));
    }
}

void TstBatchForms::detailsGrowWithBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("warning") << int(DialogRequest::Warning);
    QTest::newRow("critical") << int(DialogRequest::Critical);
}

void TstBatchForms::detailsGrowWithBox()
{
    QFETCH(int, kind);

    QStringList failures;
    for (int i = 0; i < 200; ++i)
        failures.append(QStringLiteral("/home/user/документы/файл-%1.txt: Отказано в доступе").arg(i));
    std::unique_ptr<QMessageBox> box(Dialogs::createDetailsBox(
        m_window.get(), DialogRequest::Kind(kind), QStringLiteral("Не удалось перекодировать 200 файлов из 300"),
        failures.join(QLatin1Char('\n'))));
    QCOMPARE(box->text(), QStringLiteral("Не удалось перекодировать 200 файлов из 300"));
    QCOMPARE(box->detailedText(), failures.join(QLatin1Char('\n')));
    QCOMPARE(box->icon(), kind == DialogRequest::Critical ? QMessageBox::Critical : QMessageBox::Warning);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    auto *details = box->findChild<QTextEdit *>();
    QVERIFY(details);
    // Shown from the start, not behind a button.
    QVERIFY(details->isVisible());
    QCOMPARE(details->toPlainText(), failures.join(QLatin1Char('\n')));

    // Not fixed in size, and every pixel it gains goes to the details.
    QVERIFY(box->minimumSize().width() < box->maximumSize().width());
    QVERIFY(box->minimumSize().height() < box->maximumSize().height());
    const QSize before = details->size();
    const QSize boxBefore = box->size();
    box->resize(box->size() + QSize(200, 150));
    QTRY_COMPARE(box->size(), boxBefore + QSize(200, 150));

    // The text above may take fewer lines once wider, which leaves the details even more room.
    QTRY_VERIFY(details->width() == before.width() + 200 && details->height() >= before.height() + 150);
    box->resize(box->size() - QSize(300, 250));
    QTRY_VERIFY(details->height() < before.height());
}

void TstBatchForms::countsOfFiles_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("counted");  // as after "перекодировать"
    QTest::addColumn<QString>("genitive");  // as after "у" or "из"

    const QString nbsp(QChar(0x00A0));
    QTest::newRow("0") << qint64(0) << "0 файлов"
                       << "0 файлов";
    QTest::newRow("1") << qint64(1) << "1 файл"
                       << "1 файла";
    QTest::newRow("2") << qint64(2) << "2 файла"
                       << "2 файлов";
    QTest::newRow("4") << qint64(4) << "4 файла"
                       << "4 файлов";
    QTest::newRow("5") << qint64(5) << "5 файлов"
                       << "5 файлов";
    QTest::newRow("11") << qint64(11) << "11 файлов"
                        << "11 файлов";
    QTest::newRow("12") << qint64(12) << "12 файлов"
                        << "12 файлов";
    QTest::newRow("14") << qint64(14) << "14 файлов"
                        << "14 файлов";
    QTest::newRow("21") << qint64(21) << "21 файл"
                        << "21 файла";
    QTest::newRow("22") << qint64(22) << "22 файла"
                        << "22 файлов";
    QTest::newRow("111") << qint64(111) << "111 файлов"
                         << "111 файлов";
    QTest::newRow("1001, grouped") << qint64(1001) << "1" + nbsp + "001 файл"
                                   << "1" + nbsp + "001 файла";
    QTest::newRow("20 000, grouped") << qint64(20000) << "20" + nbsp + "000 файлов"
                                     << "20" + nbsp + "000 файлов";
    QTest::newRow("1 000 003, grouped") << qint64(1000003) << "1" + nbsp + "000" + nbsp + "003 файла"
                                        << "1" + nbsp + "000" + nbsp + "003 файлов";
}

void TstBatchForms::countsOfFiles()
{
    QFETCH(qint64, count);
    QFETCH(QString, counted);
    QFETCH(QString, genitive);

    QCOMPARE(countOfFiles(count), counted);
    QCOMPARE(countOfFilesGenitive(count), genitive);
}

int main(int argc, char *argv[])
{
    // Twice the scale, as on a 1920 x 1080 screen set to 200 %. Layouts work in logical pixels,
    // so the limits above are half the screen.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TstBatchForms test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_batchforms.moc"
