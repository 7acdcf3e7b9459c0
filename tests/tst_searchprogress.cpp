// What a search takes for its folder and mask (a missing folder, "~", "*.*"), the progress bar
// of searches and batches, and the busy cursor while a text is opened or recoded.

#include "app/mainwindow.h"
#include "tabs/recodefilestab.h"
#include "tabs/recodetexttab.h"
#include "tabs/removebomtab.h"
#include "testsupport/scripteddialogs.h"
#include "testsupport/testsupport.h"
#include "ui_mainwindow.h"
#include "ui_recodetexttab.h"
#include "text/filenamecodec.h"
#include "text/filenamemask.h"
#include "text/folderwalk.h"
#include "widgets/mylistview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace {

// Status formats that the tests fill in with arg: the number of files found, or the folder that
// wasn't found.
const QString kSearchDone = QStringLiteral("Поиск завершён, найдено файлов: %1");
const QString kNotFound = QStringLiteral("Папка не найдена: %1");
// Put at the start of file content wherever the remove-BOM tab has to find or handle a file.
const QByteArray kBom = "\xef\xbb\xbf";

// Creates any missing parent folders first. The default content is one byte, so every file made
// here is non-empty.
bool makeFile(const QString &path, const QByteArray &bytes = "x")
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && testsupport::writeBytes(path, bytes);
}

// What the progress bar showed at one moment.
struct BarState
{
    bool visible;
    int maximum;
    int value;
    bool operator==(const BarState &other) const
    {
        return visible == other.visible && maximum == other.maximum && value == other.value;
    }
};

// QTest looks up this overload to print both sides when a QCOMPARE of BarState values fails; QTest
// frees the qstrdup copy.
char *toString(const BarState &state)
{
    return qstrdup(QByteArray(state.visible ? "shown " : "hidden ")
                       .append(QByteArray::number(state.value))
                       .append(" of ")
                       .append(QByteArray::number(state.maximum))
                       .constData());
}

// Closes every box like ScriptedDialogs and notes the cursor that the application showed then.
class CursorNotingDialogs : public testsupport::ScriptedDialogs
{
public:
    // One entry per dialog request, in order: true when any override cursor was set as the box was
    // asked for, whatever its shape.
    QList<bool> busyAtRequest;
    DialogAnswer answer(const DialogRequest &request) override
    {
        busyAtRequest.append(QApplication::overrideCursor() != nullptr);
        return ScriptedDialogs::answer(request);
    }
};

// True only when the topmost override cursor is the wait cursor; no override, or any other shape,
// counts as not busy.
bool showsBusyCursor()
{
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

}  // namespace

class TstSearchProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void searchFolder_data();
    void searchFolder();
    void everyFileMask_data();
    void everyFileMask();
    void removeBomDefaultMaskFindsNamesWithoutDot();
    void maskOnBytesAsOnNames_data();
    void maskOnBytesAsOnNames();
    void maskOnBytes_data();
    void maskOnBytes();
    void walkFindsWhatTheToolkitFinds();

    void progressOfBatch_data();
    void progressOfBatch();
    void progressOfSearchIsBusy();
    void stoppedBatchHidesProgress();
    void statusNamesFileInHand_data();
    void statusNamesFileInHand();

    void busyCursorWhileOpening();
    void noBusyCursorOverFailureBox();
    void busyCursorWhileRecoding();

private:
    QString home() const { return m_home.path(); }
    QString work() const { return m_work.path(); }
    QLineEdit *edit(QWidget *tab, const char *name) const { return testsupport::formWidget<QLineEdit>(*tab, name); }
    // Null if the list view's model is not a QStringListModel, so every caller relies on the tabs
    // using that model type.
    QStringListModel *model(QWidget *tab) const
    {
        return qobject_cast<QStringListModel *>(testsupport::formWidget<MyListView>(*tab, "filesList")->model());
    }
    // Sets path and mask, forces hidden files on, then clicks Find. Callers read the list right
    // after the click, so the search has ended by the time click returns.
    void search(QWidget *tab, const QString &path, const QString &mask);
    BarState bar() const
    {
        return {m_window->progressBar->isVisible(), m_window->progressBar->maximum(), m_window->progressBar->value()};
    }
    QString status() const { return m_window->ui->statusBar->currentMessage(); }

    // Saved in initTestCase and put back in cleanupTestCase, because HOME and the current folder
    // are changed for the whole run.
    QByteArray m_oldHome;
    QString m_oldCurrent;
    QTemporaryDir m_home;
    QTemporaryDir m_work;
    // Made anew in init and dropped in cleanup, so no test function sees another's window,
    // dialogs, log or settings.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CursorNotingDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_window;
};

void TstSearchProgress::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_work.isValid());
    // Keeps the application alive when each test function's window is destroyed.
    QApplication::setQuitOnLastWindowClosed(false);
    // "~" must lead into a folder of the test's own.
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home()));
    // Confirms that Qt reads the changed HOME, so "~" rows resolve into the temporary home folder.
    QCOMPARE(QDir::homePath(), home());
    // A relative path that doesn't name a folder is looked up from here.
    m_oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work()));

    QVERIFY(makeFile(home() + "/top.txt"));
    QVERIFY(makeFile(home() + "/docs/a.txt"));
    QVERIFY(makeFile(home() + "/docs/deep/b.txt"));
    // README has no ".txt" suffix, so every "*.txt" search leaves it out of the home results.
    QVERIFY(makeFile(home() + "/docs/README"));
    // Used in searchFolder as the entry that a search which never runs must leave listed.
    QVERIFY(makeFile(work() + "/plain.txt"));
}

void TstSearchProgress::cleanupTestCase()
{
    QDir::setCurrent(m_oldCurrent);
    qputenv("HOME", m_oldHome);
}

void TstSearchProgress::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    testsupport::prepareApp(m_dir->filePath(QStringLiteral("velquin.log")));
    m_dialogs = std::make_unique<CursorNotingDialogs>();
    // The settings file lives in the per-test folder, so mask and path fields start from the same
    // state in each test.
    m_window = std::make_unique<MainWindow>(m_dir->filePath(QStringLiteral("velquin.ini")));
    m_window->show();
    // isVisible checks on the progress bar only mean something once the window is really shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TstSearchProgress::cleanup()
{
    // The window goes first, before the dialogs it may still use and the folder holding its log
    // and settings.
    m_window.reset();
    m_dialogs.reset();
    m_dir.reset();
    // Catches any wait cursor that was set but never restored during the test function.
    QVERIFY(!QApplication::overrideCursor());
}

void TstSearchProgress::search(QWidget *tab, const QString &path, const QString &mask)
{
    edit(tab, "pathEdit")->setText(path);
    edit(tab, "maskEdit")->setText(mask);
    testsupport::formWidget<QCheckBox>(*tab, "searchHiddenCheckbox")->setChecked(true);
    testsupport::formWidget<QPushButton>(*tab, "findButton")->click();
}

// --- search --------------------------------------------------------------------------------

void TstSearchProgress::searchFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("found");  // below the home folder; empty when not searched
    QTest::addColumn<QString>("missing");  // the folder that the status names as not found

    // "~" and "~/" give the same three files in sorted order: README is dropped by the "*.txt"
    // mask.
    QTest::newRow("home") << "~" << QStringList{"docs/a.txt", "docs/deep/b.txt", "top.txt"} << QString();
    QTest::newRow("home, final slash") << "~/" << QStringList{"docs/a.txt", "docs/deep/b.txt", "top.txt"} << QString();
    QTest::newRow("below home") << "~/docs" << QStringList{"docs/a.txt", "docs/deep/b.txt"} << QString();
    // <home> and <work> are placeholders, replaced in searchFolder, because the temporary paths
    // aren't known when rows are built.
    QTest::newRow("missing below home") << "~/nothing" << QStringList() << "<home>/nothing";
    QTest::newRow("missing absolute") << "<work>/nothing" << QStringList() << "<work>/nothing";
    // Resolved against the work folder set as current in initTestCase, where no "nothing" exists.
    // The status repeats the name as typed.
    QTest::newRow("missing relative") << "nothing" << QStringList() << "nothing";
    // A path naming a file is reported as a missing folder, with "~" expanded.
    QTest::newRow("a file, not a folder") << "~/top.txt" << QStringList() << "<home>/top.txt";
    // Only "~" alone or followed by a slash stands for the home folder.
    QTest::newRow("tilde and a name") << "~docs" << QStringList() << "~docs";
}

void TstSearchProgress::searchFolder()
{
    QFETCH(QString, path);
    QFETCH(QStringList, found);
    QFETCH(QString, missing);

    // Only <work> can occur in a path; home rows are written with "~", which the tab itself must
    // expand.
    path.replace(QLatin1String("<work>"), work());
    missing.replace(QLatin1String("<home>"), home()).replace(QLatin1String("<work>"), work());
    // The same row runs on both tabs: first the recode tab, then the remove-BOM tab.
    for (QWidget *tab :
         {static_cast<QWidget *>(m_window->recodeFilesTab), static_cast<QWidget *>(m_window->removeBomTab)}) {
        // A file listed before: a search that doesn't happen leaves it.
        model(tab)->setStringList({work() + "/plain.txt"});
        const bool removesBom = tab == m_window->removeBomTab;
        // The remove-BOM tab lists only files that start with a BOM. For its pass the expected
        // files get one, and are reset to plain content afterwards, so later rows start from the
        // same tree.
        if (removesBom) {
            for (const QString &name : found)
                QVERIFY(makeFile(home() + "/" + name, kBom + "x"));
        }
        search(tab, path, "*.txt");

        if (missing.isEmpty()) {
            QStringList expected;
            for (const QString &name : found)
                expected.append(home() + "/" + name);
            QCOMPARE(model(tab)->stringList(), expected);
            QCOMPARE(status(), kSearchDone.arg(found.size()));
        } else {
            QCOMPARE(model(tab)->stringList(), QStringList{work() + "/plain.txt"});
            QCOMPARE(status(), kNotFound.arg(missing));
        }
        // The field keeps the text as typed; "~" is not replaced by its expansion.
        QCOMPARE(edit(tab, "pathEdit")->text(), path);
        // No search, finished or refused, leaves the progress bar shown.
        QVERIFY(!m_window->progressBar->isVisible());
        if (removesBom) {
            for (const QString &name : found)
                QVERIFY(makeFile(home() + "/" + name));
        }
    }
}

void TstSearchProgress::everyFileMask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("found");

    // "*.*" must act like "*": names without a dot (Makefile, README) count, and so does a file
    // whose only dot is in its folder's name.
    const QStringList every{"Makefile", "README", "a.b.c", "a.txt", "dir.d/LICENSE", "dot."};
    QTest::newRow("*.*") << "*.*" << every;
    QTest::newRow("*") << "*" << every;
    // Other masks with a dot keep their meaning.
    QTest::newRow("*.txt") << "*.txt" << QStringList{"a.txt"};
    // Two dots are needed: "dot." has only one.
    QTest::newRow("*.*.*") << "*.*.*" << QStringList{"a.b.c"};
    // At least one character must come before a dot. Trace "dot.": ? takes d, * takes "ot", the
    // dot matches, and the last * takes nothing. LICENSE, Makefile and README have no dot in their
    // own names.
    QTest::newRow("?*.*") << "?*.*" << QStringList{"a.b.c", "a.txt", "dot."};
}

void TstSearchProgress::everyFileMask()
{
    QFETCH(QString, mask);
    QFETCH(QStringList, found);

    const QString root = m_dir->filePath(QStringLiteral("tree"));
    for (const char *name : {"Makefile", "README", "a.b.c", "a.txt", "dir.d/LICENSE", "dot."})
        QVERIFY(makeFile(root + "/" + QString::fromLatin1(name)));
    search(m_window->recodeFilesTab, root, mask);

    QStringList expected;
    for (const QString &name : found)
        expected.append(root + "/" + name);
    // The expected order is byte order of the full paths: capitals come first, and "dir.d/LICENSE"
    // precedes "dot." because 'i' comes before 'o'.
    QCOMPARE(model(m_window->recodeFilesTab)->stringList(), expected);
}

void TstSearchProgress::removeBomDefaultMaskFindsNamesWithoutDot()
{
    const QString root = m_dir->filePath(QStringLiteral("tree"));
    QVERIFY(makeFile(root + "/README", kBom + "read me"));
    QVERIFY(makeFile(root + "/notes.txt", kBom + "notes"));
    // "*.*" matches Makefile too, but it has no BOM, so the tab leaves it out.
    QVERIFY(makeFile(root + "/Makefile", "all:"));
    RemoveBomTab *tab = m_window->removeBomTab;
    // The test depends on the tab's default mask being "*.*", so it checks that default before
    // searching.
    QCOMPARE(edit(tab, "maskEdit")->text(), QStringLiteral("*.*"));

    edit(tab, "pathEdit")->setText(root);
    testsupport::formWidget<QPushButton>(*tab, "findButton")->click();
    QCOMPARE(model(tab)->stringList(), (QStringList{root + "/README", root + "/notes.txt"}));
}

// --- progress ------------------------------------------------------------------------------

void TstSearchProgress::progressOfBatch_data()
{
    QTest::addColumn<bool>("removeBom");
    QTest::newRow("recode files") << false;
    QTest::newRow("remove BOM") << true;
}

void TstSearchProgress::progressOfBatch()
{
    QFETCH(bool, removeBom);

    FileListTab *tab = removeBom ? static_cast<FileListTab *>(m_window->removeBomTab) : m_window->recodeFilesTab;
    QStringList paths;
    // "missing.txt" is listed but never created, so that one file fails.
    for (const char *name : {"1.txt", "2.txt", "missing.txt", "4.txt"})
        paths.append(m_dir->filePath(QString::fromLatin1(name)));
    // A marked file is UTF-8, which the recode batch's windows-1251 source refuses.
    for (const QString &path : paths) {
        if (!path.contains(QLatin1String("missing")))
            QVERIFY(makeFile(path, removeBom ? kBom + "x" : QByteArray("x")));
    }
    model(tab)->setStringList(paths);
    // Before the batch the bar is hidden, so the first sample below shows the batch's own change.
    QCOMPARE(bar().visible, false);

    // What the bar shows each time the batch reports; the window handles each report first.
    QList<BarState> seen;
    QStringList texts;
    // Runs inside the batch's signal, so it samples the bar after the window has handled the same
    // report.
    connect(tab, &FileListTab::progressChanged, this, [&] {
        seen.append(bar());
        texts.append(m_window->progressBar->text());
    });
    const char *button = removeBom ? "removeBomButton" : "recodeButton";
    testsupport::formWidget<QPushButton>(*tab, button)->click();

    // The bar starts at 0 of all listed files, then counts up at the pace of the status texts;
    // the first file is always reported. How many more reports come depends on the clock.
    QVERIFY(seen.size() >= 2);
    QCOMPARE(seen.at(0), (BarState{true, 4, 0}));
    QCOMPARE(seen.at(1), (BarState{true, 4, 1}));
    // The bar's text gives the count as done out of total, not a percentage.
    QCOMPARE(texts.at(1), QStringLiteral("1 из 4"));
    for (int i = 1; i < seen.size(); ++i) {
        QCOMPARE(seen.at(i).visible, true);
        QCOMPARE(seen.at(i).maximum, 4);
        // Each report strictly advances the count, so no file is reported twice and the bar never
        // goes back.
        QVERIFY(seen.at(i).value > seen.at(i - 1).value);
        QVERIFY(seen.at(i).value <= 4);
    }
    QCOMPARE(bar().visible, false);
    // Every existing file was handled and dropped from the list. Only the missing one stays, so
    // the second run has one file.
    QCOMPARE(model(tab)->stringList(), QStringList{paths.at(2)});

    // A second, shorter run starts from its own count.
    seen.clear();
    testsupport::formWidget<QPushButton>(*tab, button)->click();
    // With a single file the run reports exactly twice, at 0 of 1 and at 1 of 1; the maximum no
    // longer carries the earlier 4.
    QCOMPARE(seen, (QList<BarState>{{true, 1, 0}, {true, 1, 1}}));
    QCOMPARE(bar().visible, false);
}

void TstSearchProgress::progressOfSearchIsBusy()
{
    const QString root = m_dir->filePath(QStringLiteral("tree"));
    QVERIFY(makeFile(root + "/a.txt", kBom));
    QVERIFY(makeFile(root + "/sub/b.txt", kBom));
    for (FileListTab *tab :
         {static_cast<FileListTab *>(m_window->recodeFilesTab), static_cast<FileListTab *>(m_window->removeBomTab)}) {
        // A busy bar (no count) while the walk reports where it is.
        QList<BarState> seen;
        // seen is local to each pass of the loop. The connection is broken before the pass ends,
        // so the lambda never writes to a list that is gone.
        const QMetaObject::Connection watch = connect(tab, &FileListTab::statusUpdated, this, [&](const QString &text) {
            // Only the walk's location texts are sampled, so the final "search done" state isn't
            // counted as busy.
            if (text.startsWith(QStringLiteral("Поиск файлов в")))
                seen.append(bar());
        });
        search(tab, root, "*.txt");
        disconnect(watch);
        QVERIFY(!seen.isEmpty());
        for (const BarState &state : seen) {
            QCOMPARE(state.visible, true);
            // A maximum and minimum of 0 make QProgressBar show an indeterminate busy indicator
            // instead of a count.
            QCOMPARE(state.maximum, 0);
            QCOMPARE(m_window->progressBar->minimum(), 0);
        }
        QCOMPARE(status(), kSearchDone.arg(2));
        QCOMPARE(bar().visible, false);
    }
}

void TstSearchProgress::stoppedBatchHidesProgress()
{
    RecodeFilesTab *tab = m_window->recodeFilesTab;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths.append(m_dir->filePath(QStringLiteral("%1.txt").arg(i)));
        QVERIFY(makeFile(paths.last()));
    }
    model(tab)->setStringList(paths);
    // Stop as soon as the first file is reported, as a click on "Остановить" would.
    connect(tab, &FileListTab::progressChanged, this, [&](int done) {
        // The Stop click arrives from inside the first progress report, so it takes effect before
        // the second file: two of the three stay listed.
        if (done == 1)
            testsupport::formWidget<QPushButton>(*tab, "stopButton")->click();
    });
    testsupport::formWidget<QPushButton>(*tab, "recodeButton")->click();

    QCOMPARE(model(tab)->stringList().size(), 2);
    QCOMPARE(bar().visible, false);
    // A stopped batch returns the tab to Idle and hides the bar, just as a finished batch does.
    QCOMPARE(tab->state(), Idle);
}

void TstSearchProgress::statusNamesFileInHand_data()
{
    QTest::addColumn<bool>("removeBom");
    QTest::newRow("recode files") << false;
    QTest::newRow("remove BOM") << true;
}

void TstSearchProgress::statusNamesFileInHand()
{
    QFETCH(bool, removeBom);

    FileListTab *tab = removeBom ? static_cast<FileListTab *>(m_window->removeBomTab) : m_window->recodeFilesTab;
    // Filled with an empty string, these formats give the bare prefix of each per-file status
    // text.
    const QString progress =
        removeBom ? QStringLiteral("Удаление BOM у файла %1") : QStringLiteral("Перекодировка файла %1");
    QStringList paths;
    for (int i = 1; i <= 5; ++i) {
        paths.append(m_dir->filePath(QStringLiteral("%1.txt").arg(i)));
        QVERIFY(makeFile(paths.last(), removeBom ? kBom + "x" : QByteArray("x")));
    }
    model(tab)->setStringList(paths);

    // Every file takes longer than the pace of the status texts, as big files on a slow disk do:
    // the status must move on with each of them.
    QStringList progressTexts;
    // How many files were still listed when the window next handled its events: the text is
    // drawn before the file named in it is worked on, so that file is still listed.
    QList<int> listedAtNextPass;
    const QMetaObject::Connection slowFiles = connect(tab, &FileListTab::statusUpdated, this, [&](const QString &text) {
        if (text.startsWith(progress.arg(QString()))) {
            progressTexts.append(text);
            // The queued call runs only when the event loop next turns, so it records how many
            // rows were listed at that moment.
            QMetaObject::invokeMethod(
                this, [&] { listedAtNextPass.append(model(tab)->rowCount()); }, Qt::QueuedConnection);
            // 30 ms per file is meant to be longer than the pace of the status texts, so the
            // status has to move on with each file.
            QTest::qSleep(30);
        }
    });
    // What the window shows each time it has handled events after a file: the file just done,
    // which was the one in hand while it was worked on.
    QStringList shownAfterFile;
    connect(tab, &FileListTab::progressChanged, this, [&](int done) {
        // A done count of 0 is the start report, sent before any file is handled.
        if (done > 0)
            shownAfterFile.append(status());
    });
    testsupport::formWidget<QPushButton>(*tab, removeBom ? "removeBomButton" : "recodeButton")->click();
    // Disconnected so later batches in this object don't keep sleeping or queueing counts.
    disconnect(slowFiles);

    QStringList expected;
    for (const QString &path : paths)
        expected.append(progress.arg(path));
    QCOMPARE(progressTexts, expected);
    QCOMPARE(shownAfterFile, expected);
    // Counting down from 5 shows that events were handled after each file's text and before that
    // file was dropped from the list.
    QCOMPARE(listedAtNextPass, (QList<int>{5, 4, 3, 2, 1}));
    QCOMPARE(model(tab)->stringList(), QStringList());
}

// --- busy cursor ---------------------------------------------------------------------------

void TstSearchProgress::busyCursorWhileOpening()
{
    const QString path = m_dir->filePath(QStringLiteral("big.txt"));
    // The file is 200000 bytes of 'a', and the full length is checked after opening.
    QVERIFY(makeFile(path, QByteArray(200000, 'a')));
    QList<bool> busy;
    connect(m_window->recodeTextTab->ui->fromTextEdit, &QPlainTextEdit::textChanged, this,
            [&] { busy.append(showsBusyCursor()); });

    // As a double-click on a listed file asks.
    emit m_window->removeBomTab->recodeFile(path, QStringLiteral("utf-8"));
    // The text was set exactly once, and the wait cursor was shown while it was set.
    QCOMPARE(busy, QList<bool>{true});
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(m_window->recodeTextTab->ui->fromTextEdit->toPlainText().size(), 200000);
}

void TstSearchProgress::noBusyCursorOverFailureBox()
{
    const QString path = m_dir->filePath(QStringLiteral("missing.txt"));
    // Preset output text that a failed open must not clear.
    m_window->recodeTextTab->ui->toTextEdit->setPlainText(QStringLiteral("результат"));
    emit m_window->removeBomTab->recodeFile(path, QStringLiteral("utf-8"));

    QCOMPARE(m_dialogs->requestsOf(DialogRequest::Critical).size(), 1);
    // The cursor was already restored when the error box was asked for, so the box doesn't appear
    // under a wait cursor.
    QCOMPARE(m_dialogs->busyAtRequest, QList<bool>{false});
    QVERIFY(!QApplication::overrideCursor());
    // A failed open leaves the panes as they were.
    QCOMPARE(m_window->recodeTextTab->ui->toTextEdit->toPlainText(), QStringLiteral("результат"));
}

void TstSearchProgress::busyCursorWhileRecoding()
{
    RecodeTextTab *tab = m_window->recodeTextTab;
    // 100000 copies of one character, compared by length after the recode.
    tab->setFromText(QString(100000, QChar(0x0416)));
    QList<bool> busy;
    connect(tab->ui->toTextEdit, &QPlainTextEdit::textChanged, this, [&] { busy.append(showsBusyCursor()); });

    tab->ui->recodeButtom->click();
    // The output pane changed exactly once, under the wait cursor.
    QCOMPARE(busy, QList<bool>{true});
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(tab->ui->toTextEdit->toPlainText().size(), 100000);
}

void TstSearchProgress::maskOnBytesAsOnNames_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QByteArray>("name");  // as the system stores it

    const QList<QByteArray> names{"a.txt",
                                  "A.TXT",
                                  "notes.txt.bak",
                                  ".txt",
                                  "txt",
                                  "a.tx",
                                  "отчёт.txt",
                                  "\xcf\xf0\xe8.txt",  // windows-1251 bytes
                                  "\xe2\x84\xaa.dat",  // the Kelvin sign
                                  "x.\xc5\xbfql",  // the long s
                                  "\xf0\x9f\x98\x80.txt",  // one character beyond the BMP
                                  "a\xe2\x82.txt",  // a cut sequence
                                  "readme",
                                  "ab",
                                  "aXb",
                                  "a.b.c",
                                  "a\\b",
                                  "a.txt;b"};
    const QStringList masks{QStringLiteral("*.txt"),  QStringLiteral("*"),         QStringLiteral("?.txt"),
                            QStringLiteral("k.dat"),  QStringLiteral("*.SQL"),     QStringLiteral("a*b"),
                            QStringLiteral("*.*"),    QStringLiteral("?????.txt"), QStringLiteral("*t*t*"),
                            QStringLiteral("a?b"),    QStringLiteral("???.txt"),   QStringLiteral(""),
                            QStringLiteral("[ab]*"),  QStringLiteral("[!a]*"),     QStringLiteral("[^a]*"),
                            QStringLiteral("[j-l]*"), QStringLiteral("*.[!t]*"),   QStringLiteral("[]r]*"),
                            QStringLiteral("*[s]ql"), QStringLiteral("a\\b"),      QStringLiteral("*.t?t;*")};
    // Every mask is paired with every name: 21 masks by 18 names gives 378 rows. Row names use the
    // name's hex, so bytes that are not UTF-8 print readably.
    for (const QString &mask : masks) {
        for (const QByteArray &name : names)
            QTest::newRow(qPrintable(mask + QLatin1String(" | ") + QString::fromLatin1(name.toHex()))) << mask << name;
    }
}

void TstSearchProgress::maskOnBytesAsOnNames()
{
    // The walk matches names on their bytes; it must find exactly what the mask finds on the
    // decoded name, whatever the name's bytes (the file name codec keeps the bytes that aren't
    // UTF-8 as characters of their own).
    QFETCH(QString, mask);
    QFETCH(QByteArray, name);
    const FileNameMask fileMask(mask);
    // Every mask in this table is ASCII-only, so each one must qualify for matching on bytes.
    QVERIFY(fileMask.matchesOnBytes());
    const QString decoded = QFile::decodeName(name);
    // The name must come back byte for byte through decode and encode, so both match forms refer
    // to the same file.
    QCOMPARE(encodeFileNameBytes(decoded), name);
    // The two paths must agree on every pair, including sets, negations, the empty mask and cut
    // sequences.
    QCOMPARE(fileMask.matchesBytes(name.constData(), name.size()), fileMask.matches(decoded));
}

void TstSearchProgress::maskOnBytes_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QByteArray>("name");  // as the system stores it
    QTest::addColumn<bool>("matches");

    QTest::newRow("letter case, mask small") << "*.txt" << QByteArray("NOTES.TXT") << true;
    QTest::newRow("letter case, mask capital") << "*.TXT" << QByteArray("a.txt") << true;
    QTest::newRow("whole name only") << "*.txt" << QByteArray("a.txt.bak") << false;
    QTest::newRow("star over nothing") << "*.txt" << QByteArray(".txt") << true;
    QTest::newRow("stars backtrack") << "a*b*c" << QByteArray("aXbYbZc") << true;
    QTest::newRow("stars, tail missing") << "a*b*c" << QByteArray("aXbYb") << false;
    QTest::newRow("empty mask") << "" << QByteArray("a") << false;
    QTest::newRow("question, one ASCII") << "?.txt" << QByteArray("a.txt") << true;
    QTest::newRow("question, one Cyrillic letter") << "?.txt" << QByteArray("\xd0\x96.txt") << true;
    QTest::newRow("question, not two bytes") << "??.txt" << QByteArray("\xd0\x96.txt") << false;
    QTest::newRow("question, beyond the BMP") << "?.txt" << QByteArray("\xf0\x9f\x98\x80.txt") << true;
    QTest::newRow("question, one windows-1251 byte") << "?.txt" << QByteArray("\xcf.txt") << true;
    QTest::newRow("question, cut sequence is two") << "??.txt" << QByteArray("\xe2\x82.txt") << true;
    QTest::newRow("star, windows-1251 name") << "*.TXT" << QByteArray("\xcf\xf0\xe8.txt") << true;
    QTest::newRow("letter, not a windows-1251 byte") << "\u00cf*" << QByteArray("\xcf.txt") << false;
    QTest::newRow("set") << "[ab].txt" << QByteArray("B.txt") << true;
    QTest::newRow("set, outside") << "[ab].txt" << QByteArray("c.txt") << false;
    QTest::newRow("set, range") << "[a-c].txt" << QByteArray("B.txt") << true;
    QTest::newRow("set, bracket first") << "[]a]*" << QByteArray("]x") << true;
    QTest::newRow("set, no escaped byte") << "[ab]*" << QByteArray("\xe0.txt") << false;
    QTest::newRow("negated set") << "[!ab]*" << QByteArray("c.txt") << true;
    QTest::newRow("negated set, either case") << "[!ab]*" << QByteArray("A.txt") << false;
    QTest::newRow("negated set, escaped byte") << "[!ab]*" << QByteArray("\xe0.txt") << true;
    QTest::newRow("negated set, Cyrillic letter") << "[!ab]*" << QByteArray("\xd0\x96") << true;
    QTest::newRow("Kelvin sign is a k") << "k*" << QByteArray("\xe2\x84\xaa.dat") << true;
    QTest::newRow("Kelvin sign in a set") << "[j-l]*" << QByteArray("\xe2\x84\xaa.dat") << true;
    QTest::newRow("long s is an s") << "*.sql" << QByteArray("x.\xc5\xbfql") << true;
    QTest::newRow("semicolon is a character") << "*.txt;*.csv" << QByteArray("a.csv") << false;
    QTest::newRow("semicolon, both parts") << "*.txt;*.csv" << QByteArray("a.txt;b.csv") << true;
    QTest::newRow("space is a character") << "* 1.*" << QByteArray("file 1.csv") << true;
    QTest::newRow("backslash is a character") << "a\\b" << QByteArray("a\\b") << true;
}

void TstSearchProgress::maskOnBytes()
{
    // The byte match of a mask, whose answer must also be the decoded name's.
    QFETCH(QString, mask);
    QFETCH(QByteArray, name);
    QFETCH(bool, matches);
    const FileNameMask fileMask(mask);
    // The decoded-name result is checked for every row, whether or not the mask can also match on
    // bytes.
    QCOMPARE(fileMask.matches(QFile::decodeName(name)), matches);
    // Only the row whose mask starts with this character takes this branch; its byte match is
    // never tried.
    if (mask.contains(QChar(0xCF))) {
        QVERIFY(!fileMask.matchesOnBytes());  // beyond ASCII: matched on the decoded name
        return;
    }
    QVERIFY(fileMask.matchesOnBytes());
    QCOMPARE(fileMask.matchesBytes(name.constData(), name.size()), matches);
}

void TstSearchProgress::walkFindsWhatTheToolkitFinds()
{
    // Hidden files and folders, links to files and folders, a pipe, names that are not UTF-8,
    // masks with sets (matched on bytes) and a Cyrillic mask (matched on names): the walk lists
    // what the toolkit's iterator lists.
    const QString root = work() + QStringLiteral("/walk");
    const QByteArray rootBytes = QFile::encodeName(root);
    QVERIFY(QDir().mkpath(root + QStringLiteral("/sub/deeper")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/.hidden")));
    const QList<QByteArray> files{
        "/a.txt", "/sub/b.TXT", "/sub/deeper/c.txt", "/.hidden/d.txt", "/.e.txt", "/sub/\xcf\xf0\xe8.txt", "/sub/f.c",
        "/sub/g.h", "/\xd0\x9f\xd1\x80.txt", "/sub.txt", "/sub0.txt",
        // names that sort otherwise as bytes than as strings
        "/sub/\xee\x80\x80.c", "/sub/\xf0\x9f\x98\x80.c", "/sub/\xd0.c", "/sub/\xd0\x96.c", "/sub/\xff.c"};
    for (const QByteArray &file : files)
        QVERIFY(testsupport::writeBytes(QFile::decodeName(rootBytes + file), "x"));
    // A link to a file, a link to a folder and a named pipe are added, and none of them shows up
    // in the expected list.
    QVERIFY(QFile::link(root + QStringLiteral("/a.txt"), root + QStringLiteral("/link.txt")));
    QVERIFY(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/linked-folder")));
    QCOMPARE(::mkfifo((rootBytes + "/pipe.txt").constData(), 0600), 0);

    // Each mask is tried both with and without hidden entries, ten walks in all.
    for (const bool withHidden : {false, true}) {
        for (const QString &mask : {QStringLiteral("*.txt"), QStringLiteral("*.[ch]"), QStringLiteral("*"),
                                    QStringLiteral("[!a]*"), QStringLiteral("\u043f*")}) {
            QStringList walked;
            FolderWalk walk(root, mask, withHidden);
            QString path;
            // next fills path with one match per call and returns false once the walk is done.
            while (walk.next(path))
                walked << path;
            QStringList expected;
            // Symbolic links are left out, and without FollowSymlinks the iterator doesn't descend
            // into the linked folder.
            QDir::Filters filters = QDir::Files | QDir::NoSymLinks;
            if (withHidden)
                filters |= QDir::Hidden;
            const FileNameMask fileMask(mask);
            QDirIterator it(root + QLatin1Char('/'), filters, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString found = it.next();
                // The mask is matched against the file's own name, not its path, so a folder name
                // never decides a match.
                if (fileMask.matches(it.fileName()))
                    expected << found;
            }
#ifdef Q_OS_UNIX
            // In order already, so the search needn't sort: "sub.txt" before the files of "sub/",
            // "sub0.txt" after them, U+1F600 before U+E000, an escaped 0xD0 after "Ж".
            QVERIFY(std::is_sorted(walked.cbegin(), walked.cend()));
#endif
            // The iterator's order is unspecified, so both lists are sorted before they are
            // compared.
            walked.sort();
            expected.sort();
            // Every mask and hidden setting finds at least one file here, so an empty walk can't
            // pass against an empty expectation.
            QVERIFY(!expected.isEmpty());
            QCOMPARE(walked, expected);
        }
    }
}

QTEST_MAIN(TstSearchProgress)
#include "tst_searchprogress.moc"
