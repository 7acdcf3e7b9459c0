/*
 * Tests the about tab. Both rich-text pages must be compiled in as uncompressed UTF-8 resources
 * with Russian text, and the form must nest a two-page tab widget, each page holding one read-only
 * browser. Other tests check what the general page states and how its list is styled, that the
 * history lists versions newest first, and that the inner tabs switch by Alt mnemonics. The
 * remaining tests check that a web link goes to the system browser without moving the page and
 * that the main window ends with this tab. Each test builds its own tab, and the helpers walk the
 * browsers' documents by list level and by bold runs.
 */
#include "app/mainwindow.h"
#include "tabs/abouttab.h"
#include "testsupport/testsupport.h"
#include "velquin_version.h"

#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QLayout>
#include <QRegularExpression>
#include <QResource>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCodec>
#include <QTextDocument>
#include <QTextList>
#include <QVersionNumber>

namespace {

// Gives null when the tab has no browser of that name.
QTextBrowser *browserOf(AboutTab &tab, const QString &name)
{
    return tab.findChild<QTextBrowser *>(name);
}

// The list items of `document` at one nesting level (1 = outermost), in document order.
QVector<QTextBlock> listItems(const QTextDocument *document, int level)
{
    QVector<QTextBlock> items;
    // Blocks outside any list are skipped. The list format's indent serves as the nesting level,
    // so items of a nested list at indent 2 are left out at level 1.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.textList() && block.textList()->format().indent() == level)
            items.append(block);
    }
    return items;
}

// The texts of the bold runs of `block`.
QStringList boldRuns(const QTextBlock &block)
{
    QStringList runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Counts any weight at least as heavy as bold; each run is trimmed, so surrounding spaces
        // don't affect comparisons.
        if (fragment.isValid() && fragment.charFormat().fontWeight() >= QFont::Bold)
            runs.append(fragment.text().trimmed());
    }
    return runs;
}

}  // namespace

class TstAboutTab : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the system's web browser while a link is clicked.
    void recordOpenedUrl(const QUrl &url) { openedUrls.append(url); }

private slots:
    void initTestCase();

    void pagesAreCompiledIn_data();
    void pagesAreCompiledIn();
    void formLayout_data();
    void formLayout();
    void browsersShowTheirPages_data();
    void browsersShowTheirPages();
    void browsersAreReadOnly_data();
    void browsersAreReadOnly();
    void aboutPageStatements_data();
    void aboutPageStatements();
    void licenceStated();
    void innerTabsHaveMnemonics_data();
    void innerTabsHaveMnemonics();
    void historyNewestFirst();
    void externalLinkLeavesPageInPlace();
    void mainWindowEndsWithAboutTab();

private:
    // Filled by recordOpenedUrl while it is the handler for a link's scheme; cleared before each
    // click.
    QList<QUrl> openedUrls;
};

void TstAboutTab::initTestCase()
{
    // With no path given, the log location stays as prepareAppGlobals sets it.
    testsupport::prepareApp();
}

// Runs first: the pages must be there before any tab asks for them.
void TstAboutTab::pagesAreCompiledIn_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArrayList>("required");

    // Each page must hold these header lines byte for byte, as well as its own title line.
    const QByteArrayList common = {
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />",
        "<meta name=\"qrichtext\" content=\"1\" />",
    };
    QTest::newRow("about") << ":/text/about"
                           << (common + QByteArrayList{"<title>About</title>", "p, li { white-space: pre-wrap; }"});
    QTest::newRow("history") << ":/text/history" << (common + QByteArrayList{"<title>History</title>"});
}

void TstAboutTab::pagesAreCompiledIn()
{
    QFETCH(QString, path);
    QFETCH(QByteArrayList, required);

    QResource resource(path);
    QVERIFY2(resource.isValid(), qPrintable(path));
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);

    // Read through QFile on the resource path, so the bytes are the page exactly as stored.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const QByteArray &snippet : required)
        QVERIFY2(bytes.contains(snippet), snippet.constData());

    // The converter state counts malformed UTF-8 sequences, so zero means the whole page decodes
    // without error.
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    QCOMPARE(state.invalidChars, 0);
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[а-яА-Я]"))), "the pages are in Russian");
}

void TstAboutTab::formLayout_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("browser");

    QTest::newRow("general") << 0 << "tab"
                             << "&Общая информация"
                             << "verticalLayout_2"
                             << "textBrowser";
    QTest::newRow("history") << 1 << "tab_2"
                             << "&История изменений"
                             << "verticalLayout_3"
                             << "textBrowser_2";
}

void TstAboutTab::formLayout()
{
    QFETCH(int, index);
    QFETCH(QString, page);
    QFETCH(QString, label);
    QFETCH(QString, layout);
    QFETCH(QString, browser);

    // The checks before the page lookup hold for both rows: one tab widget with two pages, with
    // the first page current.
    AboutTab tab;
    QCOMPARE(tab.objectName(), QStringLiteral("AboutTab"));
    QVERIFY(tab.ui);
    QVERIFY(tab.layout());
    QCOMPARE(tab.layout()->objectName(), QStringLiteral("verticalLayout"));
    QCOMPARE(tab.layout()->count(), 1);
    auto *tabs = qobject_cast<QTabWidget *>(tab.layout()->itemAt(0)->widget());
    QVERIFY(tabs);
    QCOMPARE(tabs->objectName(), QStringLiteral("tabWidget"));
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->currentIndex(), 0);

    QWidget *pageWidget = tabs->widget(index);
    QCOMPARE(pageWidget->objectName(), page);
    QCOMPARE(tabs->tabText(index), label);
    QVERIFY(pageWidget->layout());
    QCOMPARE(pageWidget->layout()->objectName(), layout);
    QCOMPARE(pageWidget->layout()->count(), 1);
    // Each page's layout holds exactly one item, and that item must be the named text browser.
    QWidget *held = pageWidget->layout()->itemAt(0)->widget();
    QVERIFY(qobject_cast<QTextBrowser *>(held));
    QCOMPARE(held->objectName(), browser);
}

void TstAboutTab::browsersShowTheirPages_data()
{
    QTest::addColumn<QString>("browser");
    QTest::addColumn<QUrl>("source");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");

    QTest::newRow("general") << "textBrowser" << QUrl("qrc:/text/about") << "About"
                             << "О программе";
    QTest::newRow("history") << "textBrowser_2" << QUrl("qrc:/text/history") << "History"
                             << "История версий";
}

void TstAboutTab::browsersShowTheirPages()
{
    QFETCH(QString, browser);
    QFETCH(QUrl, source);
    QFETCH(QString, title);
    QFETCH(QString, caption);

    AboutTab tab;
    QTextBrowser *view = browserOf(tab, browser);
    QVERIFY(view);
    // Compares the source, the HTML title metadata and the first block. That block must be the
    // caption, outside any list, with exactly one bold run holding just the caption.
    QCOMPARE(view->source(), source);
    const QTextDocument *document = view->document();
    QCOMPARE(document->metaInformation(QTextDocument::DocumentTitle), title);
    QCOMPARE(document->begin().text().trimmed(), caption);
    QVERIFY(!document->begin().textList());
    QCOMPARE(boldRuns(document->begin()), QStringList{caption});
    QVERIFY(!listItems(document, 1).isEmpty());
}

void TstAboutTab::browsersAreReadOnly_data()
{
    QTest::addColumn<QString>("browser");
    QTest::newRow("general") << "textBrowser";
    QTest::newRow("history") << "textBrowser_2";
}

void TstAboutTab::browsersAreReadOnly()
{
    QFETCH(QString, browser);

    AboutTab tab;
    // Shown and exposed so the typed keys are delivered. The browser's page is made current so the
    // browser itself is visible.
    tab.resize(800, 500);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QTextBrowser *view = browserOf(tab, browser);
    QVERIFY(view);
    tab.findChild<QTabWidget *>("tabWidget")->setCurrentWidget(view->parentWidget());
    QVERIFY(view->isReadOnly());
    QVERIFY(view->openExternalLinks());

    // The HTML is taken before typing text, Backspace and Return at the document's end, and it
    // must be identical afterwards.
    const QString before = view->toHtml();
    view->setFocus();
    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view, QStringLiteral("abc"));
    QTest::keyClick(view, Qt::Key_Backspace);
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(view->toHtml(), before);
}

void TstAboutTab::aboutPageStatements_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("phrases");
    QTest::addColumn<QStringList>("boldCapitals");

    // Each row gives the index of an outer list item, the phrases its text must contain, and the
    // exact bold runs it must have, all in capitals.
    QTest::newRow("purpose") << 0 << QStringList{"смены кодировки файлов и текста"} << QStringList();
    QTest::newRow("may contain errors") << 1 << QStringList{"может содержать ошибки", "не гарантируется"}
                                        << QStringList();
    // It says what it does to files and what it doesn't, and that the way back is the backups.
    QTest::newRow("rewrites in place") << 2
                                       << QStringList{"на месте", "отменить перекодирование", "резервных копий",
                                                      "на свой страх и риск"}
                                       << QStringList{"ПЕРЕЗАПИСЫВАЕТ"};
    QTest::newRow("no lossy rewrite") << 3
                                      << QStringList{"без потерь", "нетронутым", "двоичными файлами", "время изменения"}
                                      << QStringList();
    QTest::newRow("no malicious code") << 4 << QStringList{"не содержит вредоносного или шпионского кода"}
                                       << QStringList();
    QTest::newRow("free of charge") << 5 << QStringList{"бесплатно", "не преследует коммерческих целей"}
                                    << QStringList();
}

void TstAboutTab::aboutPageStatements()
{
    QFETCH(int, item);
    QFETCH(QStringList, phrases);
    QFETCH(QStringList, boldCapitals);

    AboutTab tab;
    const QVector<QTextBlock> items = listItems(browserOf(tab, "textBrowser")->document(), 1);
    // The page has exactly six outer items, and each must carry a disc bullet.
    QCOMPARE(items.size(), 6);
    const QTextBlock block = items.at(item);
    QCOMPARE(block.textList()->format().style(), QTextListFormat::ListDisc);
    for (const QString &phrase : phrases)
        QVERIFY2(block.text().contains(phrase), qPrintable(block.text()));

    const QStringList bold = boldRuns(block);
    // The bold runs must match the row's list in order, and each must equal its upper-case form,
    // so a row with no capitals admits no bold text at all.
    QCOMPARE(bold, boldCapitals);
    for (const QString &run : bold)
        QCOMPARE(run, run.toUpper());
}

// The licence follows the list, with where to read it.
void TstAboutTab::licenceStated()
{
    AboutTab tab;
    const QTextDocument *document = browserOf(tab, "textBrowser")->document();
    // These phrases are checked in the plain text, while the licence's web address is looked for
    // in the HTML, where link targets are kept.
    const QString text = document->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("GPL-3.0-or-later")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("или (по вашему выбору) любой более поздней версии")));
    QVERIFY(document->toHtml().contains(QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html")));
    // It is no statement of the list: the six stay six.
    QCOMPARE(listItems(document, 1).size(), 6);
}

void TstAboutTab::innerTabsHaveMnemonics_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    // Each row starts on one page, presses Alt with the given key code and expects the other page
    // to become current.
    QTest::newRow("Alt+И: history") << 0 << int(0x418) << 1;
    QTest::newRow("Alt+О: general") << 1 << int(0x41E) << 0;
}

void TstAboutTab::innerTabsHaveMnemonics()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);

    AboutTab tab;
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    auto *tabs = tab.findChild<QTabWidget *>("tabWidget");
    tabs->setCurrentIndex(from);
    // Focus is placed on the starting page's browser, and the key events go to the current page
    // widget.
    browserOf(tab, from == 0 ? "textBrowser" : "textBrowser_2")->setFocus();
    // Sent with its text: QTest can't make the text of a key beyond ASCII itself.
    const QString text(QChar(key).toLower());
    for (QTest::KeyAction action : {QTest::Press, QTest::Release})
        QTest::sendKeyEvent(action, tabs->currentWidget(), Qt::Key(key), text, Qt::AltModifier);
    QCOMPARE(tabs->currentIndex(), to);
}

// Every outer item reads "<day> <month in the genitive> <year> г. Версия <x.y.z>:" and holds a
// nested list of changes; the dates and versions fall from the top down.
void TstAboutTab::historyNewestFirst()
{
    AboutTab tab;
    const QTextDocument *document = browserOf(tab, "textBrowser_2")->document();
    const QStringList months = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    // Captures the day, the month word, the year and the version; the whole trimmed item text must
    // match.
    const QRegularExpression heading(QStringLiteral("^(\\d{1,2}) (\\S+) (\\d{4}) г\\. Версия (\\d+\\.\\d+\\.\\d+):$"));

    QVector<QDate> dates;
    QVector<QVersionNumber> versions;
    for (const QTextBlock &item : listItems(document, 1)) {
        QCOMPARE(item.textList()->format().style(), QTextListFormat::ListDisc);
        const QString text = item.text().trimmed();
        const QRegularExpressionMatch match = heading.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        // The month is its index in the list plus one: the third word gives 3, and an unknown word
        // gives 0, which fails.
        const int month = months.indexOf(match.captured(2)) + 1;
        QVERIFY2(month > 0, qPrintable(text));
        // QDate rejects a day beyond the month's length, so such a heading fails here.
        const QDate date(match.captured(3).toInt(), month, match.captured(1).toInt());
        QVERIFY2(date.isValid(), qPrintable(text));
        dates.append(date);
        versions.append(QVersionNumber::fromString(match.captured(4)));

        // The block right after a heading must be a second-level list item with text, the first
        // change of that version.
        const QTextBlock change = item.next();
        QVERIFY2(change.isValid() && change.textList() && change.textList()->format().indent() == 2,
                 qPrintable(text + " has no list of changes"));
        QVERIFY(!change.text().trimmed().isEmpty());
    }

    QVERIFY(!versions.isEmpty());
    // The newest entry is the version being built.
    QCOMPARE(versions.first(), QVersionNumber::fromString(QLatin1String(VELQUIN_VERSION)));
    // Both sequences must fall strictly from each item to the next, so equal versions or equal
    // dates fail too.
    for (int i = 1; i < versions.size(); ++i) {
        QVERIFY2(versions.at(i) < versions.at(i - 1), qPrintable(versions.at(i).toString()));
        QVERIFY2(dates.at(i) < dates.at(i - 1), qPrintable(dates.at(i).toString(Qt::ISODate)));
    }
}

// Clicking the web link hands it to the system's browser; the page itself stays put.
void TstAboutTab::externalLinkLeavesPageInPlace()
{
    AboutTab tab;
    tab.resize(900, 700);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QTextBrowser *view = browserOf(tab, "textBrowser");

    QString href;
    int position = -1;
    // Stops at the first anchor in document order whose target starts with http. The inner break
    // ends the current block, and the outer condition then ends the search.
    for (QTextBlock block = view->document()->begin(); block.isValid() && position < 0; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString target = fragment.charFormat().anchorHref();
            if (fragment.charFormat().isAnchor() && target.startsWith(QStringLiteral("http"))) {
                href = target;
                // The middle of the fragment, so the click lands inside the link text rather than
                // at its edge.
                position = fragment.position() + fragment.length() / 2;
                break;
            }
        }
    }
    QVERIFY2(position >= 0, "the general page carries a web link");

    const QUrl url(href);
    // Routes the opening of any URL with that scheme to the recordOpenedUrl slot instead of the
    // system browser. The handler is unset right after the click so it doesn't outlive this test.
    QDesktopServices::setUrlHandler(url.scheme(), this, "recordOpenedUrl");
    openedUrls.clear();

    QTextCursor cursor(view->document());
    cursor.setPosition(position);
    // cursorRect is in viewport coordinates, which is the widget the click is sent to.
    const QRect rect = view->cursorRect(cursor);
    QVERIFY2(view->viewport()->rect().contains(rect.center()), "the link is visible");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QDesktopServices::unsetUrlHandler(url.scheme());

    // Exactly one URL was opened, and the browser still shows the about page with nothing to go
    // back to.
    QCOMPARE(openedUrls, QList<QUrl>{url});
    QCOMPARE(view->source(), QUrl("qrc:/text/about"));
    QCOMPARE(view->documentTitle(), QStringLiteral("About"));
    QVERIFY(!view->isBackwardAvailable());
}

void TstAboutTab::mainWindowEndsWithAboutTab()
{
    QTemporaryDir settingsDir;
    QVERIFY(settingsDir.isValid());
    // The window gets a settings path inside a temporary folder that is removed when the test
    // ends.
    MainWindow window(settingsDir.filePath(QStringLiteral("velquin.ini")));
    auto *tabs = window.centralWidget()->findChild<QTabWidget *>("tabWidget");
    QVERIFY(tabs);
    const int last = tabs->count() - 1;
    QVERIFY(last >= 1);
    // The last of at least two tabs must carry the about caption and be the very widget aboutTab
    // points to. The window title must embed the build's version macro.
    QCOMPARE(tabs->tabText(last), QStringLiteral("О программе"));
    QVERIFY(window.aboutTab);
    QCOMPARE(tabs->widget(last), static_cast<QWidget *>(window.aboutTab));
    QCOMPARE(window.windowTitle(), QStringLiteral("Velquin " VELQUIN_VERSION));

    const QTextBrowser *view = browserOf(*window.aboutTab, "textBrowser");
    QCOMPARE(view->documentTitle(), QStringLiteral("About"));
}

// QTEST_MAIN creates the application and runs the private slots in declaration order, with each
// _data slot feeding its test's rows.
QTEST_MAIN(TstAboutTab)
#include "tst_abouttab.moc"
