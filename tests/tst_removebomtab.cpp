/*
 * Qt Test suite for RemoveBomTab, the form that finds files beginning with a byte-order mark,
 * lists them and strips the mark from the listed files in one batch. Each test builds files in a
 * QTemporaryDir and drives the tab through its buttons, its filesModel or simulated drag events.
 * It then checks the list model, the log file, the statusUpdated texts, the dialog requests
 * recorded by ScriptedDialogs and the bytes on disk. initTestCase points the application log at
 * one temporary file, and init deletes that file before every test so compareLog sees only that
 * test's lines. The last two tests place the tab inside MainWindow to check tab order, status bar
 * wiring and opening a double-clicked file.
 */
#include "app/mainwindow.h"
#include "app/settingable.h"
#include "tabs/abouttab.h"
#include "tabs/recodefilestab.h"
#include "tabs/recodetexttab.h"
#include "tabs/removebomtab.h"
#include "testsupport/expectedtexts.h"
#include "testsupport/scripteddialogs.h"
#include "testsupport/testsupport.h"
#include "text/appglobals.h"
#include "widgets/mylistview.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QUrl>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport::texts;

namespace {

// Two lines of Cyrillic text as UTF-8. A listed file is written as kBom + kBody, so a successful
// strip must leave exactly these bytes.
const QByteArray kBody = QStringLiteral("Привет, мир!\nВторая строка\n").toUtf8();

// Log outcome expected for a listed path whose file no longer exists: the error prefix followed by
// kNoSuchFile.
const QString kMissing = QStringLiteral("Ошибка: ") + testsupport::texts::kNoSuchFile;

// Shorthand so tests read widget<QPushButton>(tab, "findButton"); it forwards the same type and
// object name to testsupport::formWidget.
template <class T> T *widget(QWidget &parent, const char *name)
{
    return testsupport::formWidget<T>(parent, name);
}

// Takes the first argument of each recorded emission as a string, in emission order; on a
// statusUpdated spy this gives the status texts in the order they were sent.
QStringList texts(const QSignalSpy &spy)
{
    QStringList result;
    for (const QList<QVariant> &arguments : spy)
        result.append(arguments.at(0).toString());
    return result;
}

// Creates every absent parent folder first, so names like "sub/c.dat" work. The && skips the write
// when mkpath fails, and the result is false if either step fails.
bool makeFile(const QString &path, const QByteArray &bytes)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && testsupport::writeBytes(path, bytes);
}

// Files 1.txt, 2.txt, ... in `dir`, one per kind: "marked" begins with the mark, "unmarked" lost
// its mark after it was listed, "missing" was deleted after it was listed.
QStringList makeListedFiles(const QString &dir, const QStringList &kinds)
{
    QStringList paths;
    for (int i = 0; i < kinds.size(); ++i) {
        const QString path = dir + QStringLiteral("/%1.txt").arg(i + 1);
        // Every file starts out marked and is changed afterwards, matching a list that was built
        // while all files still had the mark.
        makeFile(path, kBom + kBody);
        // Any kind other than "unmarked" or "missing" keeps its mark, so "marked" needs no branch
        // of its own.
        if (kinds.at(i) == QLatin1String("unmarked"))
            testsupport::writeBytes(path, kBody);
        else if (kinds.at(i) == QLatin1String("missing"))
            QFile::remove(path);
        // Deleted files are still returned. For example, kinds {"missing", "marked"} gives an
        // absent 1.txt and a marked 2.txt, and both get listed.
        paths.append(path);
    }
    return paths;
}

}  // namespace

// QTest runs these private slots in declared order. initTestCase runs once, init runs before each
// test function and each of its data rows, and each _data slot supplies the rows for the test of
// the same name.
class TstRemoveBomTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void formTexts_data();
    void formTexts();
    void listViewSettings();
    void batch_data();
    void batch();
    void emptyListIsNotSuccess();
    void oneFileLosesOneMark_data();
    void oneFileLosesOneMark();
    void logLineKeepsPercentSignsOfPath_data();
    void logLineKeepsPercentSignsOfPath();
    void stopDuringBatch_data();
    void stopDuringBatch();
    void searchListsOnlyMarkedFiles_data();
    void searchListsOnlyMarkedFiles();
    void dropListsOnlyMarkedFiles();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void settingsDefaults();
    void doubleClickAsksForUtf8();
    void mainWindowHasTab();
    void mainWindowOpensDoubleClickedFile();

private:
    // The log holds exactly `expected`, one time-stamped line each, in this order.
    void compareLog(const QStringList &expected);

    // Lives as long as the test object, so the log path handed to prepareApp stays valid for every
    // test.
    QTemporaryDir m_logDir;
    QString m_logPath;
};

void TstRemoveBomTab::initTestCase()
{
    QVERIFY(m_logDir.isValid());
    // The log file is named inside m_logDir; mainWindow tests also put their ini file in this
    // folder.
    m_logPath = m_logDir.filePath(QStringLiteral("velquin.log"));
    // Called once, before any tab is built; every later compareLog reads the file set here.
    testsupport::prepareApp(m_logPath);
}

void TstRemoveBomTab::init()
{
    // Runs before each test and data row. QFile::remove just returns false when no log exists yet,
    // and a test that logs nothing then sees an empty list.
    QFile::remove(m_logPath);
}

void TstRemoveBomTab::compareLog(const QStringList &expected)
{
    // testsupport::logMessages reads the log back as messages; the order of expected matters,
    // since a batch logs one line per file in list order.
    QCOMPARE(testsupport::logMessages(m_logPath), expected);
}

void TstRemoveBomTab::formTexts_data()
{
    // Each row pairs a control's object name with the text it must show once mnemonic ampersands
    // are removed.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("label") << "label"
                           << "Путь поиска";
    QTest::newRow("selectPathButton") << "selectPathButton"
                                      << "Обзор";
    QTest::newRow("label_2") << "label_2"
                             << "Маска";
    QTest::newRow("maskEdit") << "maskEdit"
                              << "*.*";
    QTest::newRow("findButton") << "findButton"
                                << "Найти";
    QTest::newRow("stopButton") << "stopButton"
                                << "Остановить";
    QTest::newRow("searchHiddenCheckbox") << "searchHiddenCheckbox"
                                          << "Искать скрытые файлы и каталоги";
    QTest::newRow("groupBox") << "groupBox"
                              << "Обработка файлов";
    QTest::newRow("clearListButton") << "clearListButton"
                                     << "Очистить список";
    QTest::newRow("removeBomButton") << "removeBomButton"
                                     << "Убрать BOM";
}

void TstRemoveBomTab::formTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);

    RemoveBomTab tab;
    // Object name and window title are checked again in every row.
    QCOMPARE(tab.objectName(), QStringLiteral("RemoveBomTab"));
    QCOMPARE(tab.windowTitle(), QStringLiteral("Form"));
    // findChild searches all descendants by object name; QVERIFY2 prints the name when no control
    // has it.
    QWidget *control = tab.findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    QString shown;
    // Labels and line edits are tried before QAbstractButton, which also covers the checkbox. A
    // QGroupBox is compared by its title. Any other type leaves shown empty, and the comparison
    // fails.
    if (auto *label = qobject_cast<QLabel *>(control))
        shown = label->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        shown = edit->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        shown = button->text();
    else if (auto *group = qobject_cast<QGroupBox *>(control))
        shown = group->title();
    // The marks of the keyboard mnemonics are not part of the text.
    QCOMPARE(shown.remove(QLatin1Char('&')), text);
}

void TstRemoveBomTab::listViewSettings()
{
    RemoveBomTab tab;
    // The files list is the project's MyListView, looked up by object name like the other
    // controls.
    auto *list = widget<MyListView>(tab, "filesList");
    QVERIFY(list->acceptDrops());
    QCOMPARE(list->editTriggers(), QAbstractItemView::EditTriggers(QAbstractItemView::NoEditTriggers));
    QCOMPARE(list->dragDropMode(), QAbstractItemView::InternalMove);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(list->uniformRowHeights());
    QCOMPARE(list->textElideMode(), Qt::ElideRight);
    // The view shows the tab's filesModel, which is why the tests below fill the list by calling
    // setStringList on filesModel directly.
    QCOMPARE(list->model(), static_cast<QAbstractItemModel *>(tab.filesModel));

    QCOMPARE(widget<QPushButton>(tab, "selectPathButton")->minimumWidth(), 0);
    QVERIFY(widget<QCheckBox>(tab, "searchHiddenCheckbox")->isChecked());
    // The default search root is the process's working directory.
    QCOMPARE(widget<QLineEdit>(tab, "pathEdit")->text(), QDir::currentPath());
    // Idle: everything that starts work is usable, Stop is not.
    QVERIFY(widget<QPushButton>(tab, "removeBomButton")->isEnabled());
    QVERIFY(widget<QPushButton>(tab, "findButton")->isEnabled());
    QVERIFY(!widget<QPushButton>(tab, "stopButton")->isEnabled());
}

void TstRemoveBomTab::batch_data()
{
    // kinds says how each listed file is made (see makeListedFiles), outcomes gives its log text
    // in list order, and remaining gives the names still listed after the batch.
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("all succeed") << QStringList{"marked", "marked", "marked"}
                                 << QStringList{kBomRemoved, kBomRemoved, kBomRemoved} << QStringList();
    // A file that vanished after listing fails and stays listed, and the batch still goes on to
    // the next file.
    QTest::newRow("first fails") << QStringList{"missing", "marked"} << QStringList{kMissing, kBomRemoved}
                                 << QStringList{"1.txt"};
    // A file that already lost its mark is logged with kNoBom but still leaves the list, so only
    // failures remain listed.
    QTest::newRow("lost its mark") << QStringList{"unmarked", "marked"} << QStringList{kNoBom, kBomRemoved}
                                   << QStringList();
    QTest::newRow("failures between successes")
        << QStringList{"marked", "missing", "marked", "missing", "marked"}
        << QStringList{kBomRemoved, kMissing, kBomRemoved, kMissing, kBomRemoved} << QStringList{"2.txt", "4.txt"};
}

void TstRemoveBomTab::batch()
{
    QFETCH(QStringList, kinds);
    QFETCH(QStringList, outcomes);
    QFETCH(QStringList, remaining);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList paths = makeListedFiles(dir.path(), kinds);
    RemoveBomTab tab;
    tab.filesModel->setStringList(paths);
    QSignalSpy statuses(&tab, &RemoveBomTab::statusUpdated);

    // Any row that leaves names listed expects the warning box and the failure summary.
    const bool failures = !remaining.isEmpty();
    // Created before the click so that every dialog request made during the batch is recorded
    // here.
    testsupport::ScriptedDialogs dialogs;
    // All checks follow the click at once, so the batch is expected to have finished when click()
    // returns.
    widget<QPushButton>(tab, "removeBomButton")->click();

    QStringList remainingPaths;
    for (const QString &name : remaining)
        remainingPaths.append(dir.filePath(name));
    // Failed paths keep their list order; row "failures between successes" leaves 2.txt and then
    // 4.txt.
    QCOMPARE(tab.filesModel->stringList(), remainingPaths);

    QStringList expectedLog;
    for (int i = 0; i < paths.size(); ++i)
        expectedLog.append(kBomLogLine.arg(paths.at(i), outcomes.at(i)));
    compareLog(expectedLog);

    // The status bar gets progress texts and the summary, never a file's outcome.
    const QStringList shown = texts(statuses);
    QVERIFY(!shown.isEmpty());
    const int failed = remaining.size();
    // The summary is the last status. With failures it carries the failed count, the total and the
    // log file path, for example 2 and 5 in row "failures between successes".
    QCOMPARE(shown.last(),
             failures ? bomSomeFailedStatus(failed, paths.size(), AppGlobals::instance()->logFilePath) : kBomAllDone);
    if (!paths.isEmpty())
        QCOMPARE(shown.first(), kRemovingBom.arg(paths.first()));
    for (int i = 0; i + 1 < shown.size(); ++i)
        QVERIFY2(shown.at(i).startsWith(kRemovingBom.arg(QString())), qPrintable(shown.at(i)));

    // Exactly one box, holding the failure summary, when some file failed; no dialog at all
    // otherwise.
    QCOMPARE(dialogs.boxTexts(), failures ? QStringList{bomSomeFailed(failed, paths.size())} : QStringList());
    if (failures) {
        // The box is a warning whose parent is the tab itself.
        QCOMPARE(dialogs.requests.first().kind, DialogRequest::Warning);
        QCOMPARE(dialogs.requests.first().parent, static_cast<QWidget *>(&tab));
    }

    // Every file that still exists ends as kBody: marked files lost their mark and unmarked ones
    // were left as they were.
    for (int i = 0; i < paths.size(); ++i) {
        if (kinds.at(i) == QLatin1String("missing"))
            QVERIFY(!QFile::exists(paths.at(i)));
        else
            QCOMPARE(testsupport::readBytes(paths.at(i)), kBody);
    }

    // After the batch the list repaints and accepts input again, Remove is usable and Stop is not.
    QVERIFY(widget<MyListView>(tab, "filesList")->updatesEnabled());
    QVERIFY(widget<MyListView>(tab, "filesList")->isEnabled());
    QVERIFY(widget<QPushButton>(tab, "removeBomButton")->isEnabled());
    QVERIFY(!widget<QPushButton>(tab, "stopButton")->isEnabled());
}

void TstRemoveBomTab::emptyListIsNotSuccess()
{
    RemoveBomTab tab;
    QSignalSpy statuses(&tab, &RemoveBomTab::statusUpdated);
    testsupport::ScriptedDialogs dialogs;
    widget<QPushButton>(tab, "removeBomButton")->click();
    // An empty list yields the single status kEmptyList, with no log line, no dialog and no
    // summary.
    QCOMPARE(texts(statuses), QStringList{kEmptyList});
    QVERIFY(dialogs.requests.isEmpty());
    compareLog({});
    // The tab is back in Idle, so a later batch can start.
    QCOMPARE(tab.state(), Idle);
    QVERIFY(widget<QPushButton>(tab, "removeBomButton")->isEnabled());
}

void TstRemoveBomTab::oneFileLosesOneMark_data()
{
    QTest::addColumn<QStringList>("listed");  // names in the list, in order; "a.txt" is the file
    QTest::addColumn<bool>("readOnly");  // the file has no write permission: it fails

    // Row names say which extra names of a.txt are listed and in what order. other.txt is a
    // separate file listed in every row.
    QTest::newRow("hard link after its file") << QStringList{"a.txt", "hard.txt", "other.txt"} << false;
    QTest::newRow("symbolic link before its target") << QStringList{"link.txt", "a.txt", "other.txt"} << false;
    QTest::newRow("one name twice") << QStringList{"a.txt", "other.txt", "a.txt"} << false;
    QTest::newRow("all three names") << QStringList{"hard.txt", "link.txt", "a.txt", "other.txt"} << false;
    QTest::newRow("read-only file under two names") << QStringList{"a.txt", "hard.txt", "other.txt"} << true;
}

// A text that begins with two marks, listed under several names, loses exactly one of them: the
// first name strips it, the others are the same file and leave the list as done (or stay listed
// with the first name's failure).
void TstRemoveBomTab::oneFileLosesOneMark()
{
    QFETCH(QStringList, listed);
    QFETCH(bool, readOnly);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Two marks make a second strip visible: one strip leaves kBom + kBody, two strips would leave
    // kBody.
    const QByteArray twoMarks = kBom + kBom + kBody;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(testsupport::writeBytes(file, twoMarks));
    // ::link adds hard.txt as a second directory entry for the same inode and returns 0 on
    // success.
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(dir.filePath("hard.txt")).constData()), 0);
    // On Unix QFile::link creates a symbolic link, here link.txt pointing at a.txt.
    QVERIFY(QFile::link(file, dir.filePath(QStringLiteral("link.txt"))));
    // Separate file with the same bytes; whatever the row, it must lose exactly one mark.
    QVERIFY(testsupport::writeBytes(dir.filePath(QStringLiteral("other.txt")), twoMarks));
    if (readOnly)
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    struct stat before;
    // The inode number is taken before the batch. Replacing the file with a new one would change
    // it and detach hard.txt from a.txt.
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
    QStringList paths;
    for (const QString &name : listed)
        paths.append(dir.filePath(name));

    RemoveBomTab tab;
    tab.filesModel->setStringList(paths);
    QSignalSpy statuses(&tab, &RemoveBomTab::statusUpdated);
    testsupport::ScriptedDialogs dialogs;
    widget<QPushButton>(tab, "removeBomButton")->click();

    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    // The read-only file keeps both marks; otherwise exactly one mark is gone.
    QCOMPARE(testsupport::readBytes(file), readOnly ? twoMarks : kBom + kBody);
    QCOMPARE(testsupport::readBytes(dir.filePath(QStringLiteral("other.txt"))), kBom + kBody);
    // The link must survive as a symlink and not be turned into a regular file.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("link.txt"))).isSymLink());

    // Every row lists other.txt, so otherRow is never -1.
    const int otherRow = listed.indexOf(QStringLiteral("other.txt"));
    QStringList expectedLog;
    QStringList expectedRows;
    // Trace for row "one name twice", listed {a, other, a}: row 0 is removed, row 1 (other) is
    // removed, and row 2 is reported as the same file as row 0. Every row's first name is a name
    // of a.txt's inode.
    for (int i = 0; i < paths.size(); ++i) {
        if (i == otherRow) {
            expectedLog.append(kBomLogLine.arg(paths.at(i), kBomRemoved));
        } else if (i == 0) {
            expectedLog.append(kBomLogLine.arg(paths.at(i),
                                               readOnly ? QStringLiteral("Ошибка: ") + kCannotOpen +
                                                       QStringLiteral("Файл доступен только для чтения")
                                                        : kBomRemoved));
        } else if (readOnly) {
            // In the read-only row, each later name of the file is logged as an error pointing
            // back to the first name's failure.
            expectedLog.append(kBomLogLine.arg(
                paths.at(i),
                QStringLiteral("Ошибка: это тот же файл, что и %1, который обработать не удалось").arg(paths.first())));
        } else {
            expectedLog.append(kBomLogLine.arg(
                paths.at(i),
                QStringLiteral("это тот же файл, что и %1, BOM у него уже удалён в этом запуске").arg(paths.first())));
        }
        // Read-only: every name of the file stays listed and only other.txt leaves. In that row 2
        // of 3 names remain, so the summary gets 2 and 3.
        if (readOnly && i != otherRow)
            expectedRows.append(paths.at(i));
    }
    compareLog(expectedLog);
    QCOMPARE(tab.filesModel->stringList(), expectedRows);
    const int failed = expectedRows.size();
    QCOMPARE(texts(statuses).last(),
             readOnly ? bomSomeFailedStatus(failed, paths.size(), AppGlobals::instance()->logFilePath) : kBomAllDone);
    QCOMPARE(dialogs.boxTexts(), readOnly ? QStringList{bomSomeFailed(failed, paths.size())} : QStringList());
}

void TstRemoveBomTab::logLineKeepsPercentSignsOfPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    // Names hold %1 and %2 so that any second substitution of arguments would change the logged
    // path.
    QTest::newRow("marked file") << "100%1 отчёт.txt" << true;
    QTest::newRow("missing file") << "%1%2.txt" << false;
}

// A path may itself hold "%1": the outcome must follow the path, not be put inside it.
void TstRemoveBomTab::logLineKeepsPercentSignsOfPath()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The path itself carries the percent signs; the missing row leaves no file at this path.
    const QString path = dir.filePath(name);
    if (exists)
        QVERIFY(testsupport::writeBytes(path, kBom + kBody));
    RemoveBomTab tab;
    tab.filesModel->setStringList({path});
    testsupport::ScriptedDialogs dialogs;
    widget<QPushButton>(tab, "removeBomButton")->click();
    // A missing file is a failure, so a one-of-one summary box is expected.
    QCOMPARE(dialogs.boxTexts(), exists ? QStringList() : QStringList{bomSomeFailed(1, 1)});
    const QString outcome = exists ? kBomRemoved : kMissing;
    // The two-argument arg fills both placeholders in one pass, so the %1 inside the path stays
    // literal in the expected line.
    compareLog({kBomLogLine.arg(path, outcome)});
}

void TstRemoveBomTab::stopDuringBatch_data()
{
    QTest::addColumn<QString>("firstKind");
    QTest::addColumn<QString>("firstOutcome");

    // The first file either succeeds or fails; in both cases Stop is pressed during the batch.
    QTest::newRow("stopped after a success") << "marked" << kBomRemoved;
    QTest::newRow("stopped after a failure") << "missing" << kMissing;
}

void TstRemoveBomTab::stopDuringBatch()
{
    QFETCH(QString, firstKind);
    QFETCH(QString, firstOutcome);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Three files; only the first varies, and the other two are marked.
    const QStringList paths = makeListedFiles(dir.path(), {firstKind, "marked", "marked"});
    RemoveBomTab tab;
    tab.filesModel->setStringList(paths);
    auto *removeButton = widget<QPushButton>(tab, "removeBomButton");
    auto *stopButton = widget<QPushButton>(tab, "stopButton");
    auto *list = widget<MyListView>(tab, "filesList");

    // Presses Stop on the first progress text and notes how the controls stood then.
    struct
    {
        bool pressed = false;
        // Defaults are the opposite of what is expected, so the checks after the batch fail if the
        // handler never ran.
        bool removeEnabled = true, listEnabled = true, listRepaints = true, stopEnabled = false;
        bool stopEnabledAfterPress = true;
    } seen;
    // Connected before the spy. The pressed flag limits it to one press on the first progress
    // text.
    connect(&tab, &RemoveBomTab::statusUpdated, this, [&](const QString &status) {
        if (seen.pressed || !status.startsWith(kRemovingBom.arg(QString())))
            return;
        seen.pressed = true;
        seen.removeEnabled = removeButton->isEnabled();
        seen.listEnabled = list->isEnabled();
        seen.listRepaints = list->updatesEnabled();
        seen.stopEnabled = stopButton->isEnabled();
        // Stop is clicked inside the signal handler, while removeButton->click() below is still
        // running the batch.
        stopButton->click();
        // Pressing Stop disables it at once.
        seen.stopEnabledAfterPress = stopButton->isEnabled();
    });
    QSignalSpy statuses(&tab, &RemoveBomTab::statusUpdated);

    const bool failure = firstKind == QLatin1String("missing");
    testsupport::ScriptedDialogs dialogs;
    removeButton->click();

    QVERIFY(seen.pressed);
    QVERIFY(!seen.removeEnabled);
    QVERIFY(!seen.listEnabled);
    QVERIFY(!seen.listRepaints);
    QVERIFY(seen.stopEnabled);
    QVERIFY(!seen.stopEnabledAfterPress);

    // Only the first file was handled; the rest stay listed and untouched.
    QCOMPARE(tab.filesModel->stringList(), failure ? paths : QStringList(paths.mid(1)));
    // The first file still finishes after Stop, and no later file is touched or logged.
    compareLog({kBomLogLine.arg(paths.first(), firstOutcome)});
    QCOMPARE(testsupport::readBytes(paths.at(1)), kBom + kBody);
    QCOMPARE(testsupport::readBytes(paths.at(2)), kBom + kBody);

    // A stopped batch says how far it got, never that all files are done.
    const QString stopped = failure ? QStringLiteral("Остановлено: обработано 0 из 3 файлов, не удалось обработать: 1")
                                    : QStringLiteral("Остановлено: обработано 1 из 3 файлов");
    QCOMPARE(texts(statuses).last(), stopped);
    // A box appears only when a file failed, and it holds the same text as the status.
    QCOMPARE(dialogs.boxTexts(), failure ? QStringList{stopped} : QStringList());
    // The stop request is cleared once the batch ends, so the next batch is not cut short.
    QVERIFY(!tab.stopRequested);
    QVERIFY(removeButton->isEnabled());
    QVERIFY(list->updatesEnabled());
    QVERIFY(!stopButton->isEnabled());
}

void TstRemoveBomTab::searchListsOnlyMarkedFiles_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArrayList>("contents");
    QTest::addColumn<QStringList>("listed");

    // Two leading bytes followed by two two-byte units; utf16.txt is not expected in the list.
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) + QByteArray("A\0B\0", 4);
    // Expected: .hidden (the hidden checkbox is on by default), a.txt, sub/c.dat (mask *.* with a
    // subfolder, holding only the mark) and twice.txt (listed once), in path order. Unmarked,
    // empty, short and utf16 files are left out.
    QTest::newRow("mixed folder") << QStringList{"a.txt",     "b.txt",     "sub/c.dat", "empty.txt",
                                                 "short.txt", "utf16.txt", ".hidden",   "twice.txt"}
                                  << QByteArrayList{kBom + kBody,           kBody, kBom,         QByteArray(),
                                                    QByteArray("\xEF\xBB"), utf16, kBom + kBody, kBom + kBom + kBody}
                                  << QStringList{".hidden", "a.txt", "sub/c.dat", "twice.txt"};
    // A folder without any marked file must still finish the search, with a count of zero.
    QTest::newRow("no marked file") << QStringList{"b.txt", "sub/empty.txt"} << QByteArrayList{kBody, QByteArray()}
                                    << QStringList();
}

void TstRemoveBomTab::searchListsOnlyMarkedFiles()
{
    QFETCH(QStringList, names);
    QFETCH(QByteArrayList, contents);
    QFETCH(QStringList, listed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(makeFile(dir.filePath(names.at(i)), contents.at(i)));

    RemoveBomTab tab;
    // Only the root changes; the mask stays at its default *.*.
    widget<QLineEdit>(tab, "pathEdit")->setText(dir.path());
    QSignalSpy statuses(&tab, &RemoveBomTab::statusUpdated);
    widget<QPushButton>(tab, "findButton")->click();

    QStringList expected;
    for (const QString &name : listed)
        expected.append(dir.path() + QLatin1Char('/') + name);
    QCOMPARE(tab.filesModel->stringList(), expected);
    const QStringList shown = texts(statuses);
    // The final status counts listed files, for example 4 for the mixed folder.
    QCOMPARE(shown.last(), QStringLiteral("Поиск завершён, найдено файлов: %1").arg(listed.size()));
    // Unmarked files are still walked and announced, even when none is listed.
    QVERIFY(shown.first().startsWith(QStringLiteral("Поиск файлов в ")));
    // Looking for the mark changes no file.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(testsupport::readBytes(dir.filePath(names.at(i))), contents.at(i));
}

void TstRemoveBomTab::dropListsOnlyMarkedFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString marked = dir.filePath("drop/marked.txt");
    const QString unmarked = dir.filePath("drop/unmarked.txt");
    const QString folder = dir.filePath("dropdir");
    QVERIFY(makeFile(marked, kBom + kBody));
    QVERIFY(makeFile(unmarked, kBody));
    QVERIFY(makeFile(folder + "/x.txt", kBom + kBody));
    QVERIFY(makeFile(folder + "/y.txt", kBody));
    // A file that holds nothing but the mark still counts as marked.
    QVERIFY(makeFile(folder + "/sub/z.txt", kBom));

    RemoveBomTab tab;
    QSignalSpy statuses(&tab, &RemoveBomTab::statusUpdated);
    QMimeData data;
    // A marked file, an unmarked file, a folder and a non-local http URL, which must add nothing.
    data.setUrls({QUrl::fromLocalFile(marked), QUrl::fromLocalFile(unmarked), QUrl::fromLocalFile(folder),
                  QUrl(QStringLiteral("http://example.org/a.txt"))});
    // As in a real drag, the list is entered first: that makes it the target of the drop.
    QWidget *viewport = widget<MyListView>(tab, "filesList")->viewport();
    // Enter and drop use the same point, so both events go to the list's viewport.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    // The view must accept a drag carrying URLs, or the drop would not be delivered.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);

    // The folder's search sorts the whole list, the file dropped before it included.
    QCOMPARE(tab.filesModel->stringList(), (QStringList{marked, folder + "/sub/z.txt", folder + "/x.txt"}));
    // The status counts the three files added by this drop.
    QCOMPARE(texts(statuses).last(), QStringLiteral("Добавлено файлов: 3"));
    QVERIFY(widget<QPushButton>(tab, "removeBomButton")->isEnabled());
}

void TstRemoveBomTab::settingsRoundTrip_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("hidden");

    // A Cyrillic path with the box unchecked, then empty strings with the box checked, so empty
    // values must survive the round trip.
    QTest::newRow("typical") << "/data/тексты"
                             << "*.txt" << false;
    QTest::newRow("empty fields") << ""
                                  << "" << true;
}

void TstRemoveBomTab::settingsRoundTrip()
{
    QFETCH(QString, path);
    QFETCH(QString, mask);
    QFETCH(bool, hidden);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath("velquin.ini");
    {
        SettingsFile settings(ini);
        RemoveBomTab tab;
        widget<QLineEdit>(tab, "pathEdit")->setText(path);
        widget<QLineEdit>(tab, "maskEdit")->setText(mask);
        widget<QCheckBox>(tab, "searchHiddenCheckbox")->setChecked(hidden);
        tab.saveSettings(&settings);
    }

    QSettings raw(ini, QSettings::IniFormat);
    // Exactly one group with three keys; the boolean is stored as the text "true" or "false".
    QCOMPARE(raw.childGroups(), QStringList{"removebom"});
    raw.beginGroup("removebom");
    QCOMPARE(raw.childKeys().size(), 3);
    QCOMPARE(raw.value("path").toString(), path);
    QCOMPARE(raw.value("mask").toString(), mask);
    QCOMPARE(raw.value("searchInHiddenFolders").toString(), hidden ? QString("true") : QString("false"));
    raw.endGroup();

    // A new SettingsFile and a new tab show that the values come back from the file and not from
    // leftover widget state.
    SettingsFile settings(ini);
    RemoveBomTab loaded;
    loaded.loadSettings(&settings);
    QCOMPARE(widget<QLineEdit>(loaded, "pathEdit")->text(), path);
    QCOMPARE(widget<QLineEdit>(loaded, "maskEdit")->text(), mask);
    QCOMPARE(widget<QCheckBox>(loaded, "searchHiddenCheckbox")->isChecked(), hidden);
}

void TstRemoveBomTab::settingsDefaults()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The ini file does not exist, so every key is absent.
    SettingsFile settings(dir.filePath("velquin.ini"));

    RemoveBomTab fresh;
    fresh.loadSettings(&settings);
    // Defaults match the constructor's: the working directory, *.* and the hidden box checked.
    QCOMPARE(widget<QLineEdit>(fresh, "pathEdit")->text(), QDir::currentPath());
    QCOMPARE(widget<QLineEdit>(fresh, "maskEdit")->text(), QStringLiteral("*.*"));
    QVERIFY(widget<QCheckBox>(fresh, "searchHiddenCheckbox")->isChecked());

    // Missing keys leave whatever the fields hold.
    RemoveBomTab edited;
    widget<QLineEdit>(edited, "pathEdit")->setText("/elsewhere");
    widget<QLineEdit>(edited, "maskEdit")->setText("*.csv");
    widget<QCheckBox>(edited, "searchHiddenCheckbox")->setChecked(false);
    edited.loadSettings(&settings);
    QCOMPARE(widget<QLineEdit>(edited, "pathEdit")->text(), QStringLiteral("/elsewhere"));
    QCOMPARE(widget<QLineEdit>(edited, "maskEdit")->text(), QStringLiteral("*.csv"));
    QVERIFY(!widget<QCheckBox>(edited, "searchHiddenCheckbox")->isChecked());
    // Loading writes nothing back; after two loads the file still does not exist.
    QVERIFY(!QFile::exists(dir.filePath("velquin.ini")));
}

void TstRemoveBomTab::doubleClickAsksForUtf8()
{
    RemoveBomTab tab;
    const QStringList paths{"/a/first.txt", "/b/second.txt"};
    tab.filesModel->setStringList(paths);
    QSignalSpy requests(&tab, &RemoveBomTab::recodeFile);

    auto *list = widget<MyListView>(tab, "filesList");
    // Emitting doubleClicked directly skips mouse simulation; row 1 must request the second path.
    emit list->doubleClicked(tab.filesModel->index(1));

    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().at(0).toString(), paths.at(1));
    // The request asks for the file to be opened as utf-8, and the list itself is left unchanged.
    QCOMPARE(requests.first().at(1).toString(), QStringLiteral("utf-8"));
    QCOMPARE(tab.filesModel->stringList(), paths);
}

void TstRemoveBomTab::mainWindowHasTab()
{
    // The ini file sits in m_logDir next to the log.
    MainWindow window(m_logDir.filePath(QStringLiteral("velquin.ini")));
    auto *tabs = widget<QTabWidget>(window, "tabWidget");
    QVERIFY(window.removeBomTab);
    // The tab sits at index 2, between recodeFilesTab at 1 and aboutTab at 3.
    QCOMPARE(tabs->indexOf(window.removeBomTab), 2);
    QCOMPARE(tabs->tabText(2), QStringLiteral("Убрать BOM"));
    QCOMPARE(tabs->widget(1), static_cast<QWidget *>(window.recodeFilesTab));
    QCOMPARE(tabs->widget(3), static_cast<QWidget *>(window.aboutTab));

    // The tab's status texts reach the status bar.
    widget<QPushButton>(*window.removeBomTab, "clearListButton")->click();
    // Clearing the list emits a status that MainWindow shows in its status bar.
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Список файлов очищен"));
}

void TstRemoveBomTab::mainWindowOpensDoubleClickedFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("marked.txt");
    const QByteArray bytes = kBom + kBody;
    QVERIFY(makeFile(path, bytes));

    MainWindow window(m_logDir.filePath(QStringLiteral("velquin.ini")));
    auto *tabs = widget<QTabWidget>(window, "tabWidget");
    // The current tab is set first so that switching to recodeTextTab can be observed.
    tabs->setCurrentWidget(window.removeBomTab);
    window.removeBomTab->filesModel->setStringList({path});
    testsupport::ScriptedDialogs dialogs;  // a failed open would show an error box
    emit widget<MyListView>(*window.removeBomTab, "filesList")
        ->doubleClicked(window.removeBomTab->filesModel->index(0));
    // On failure, QVERIFY2 prints the text of any box that was shown.
    QVERIFY2(dialogs.requests.isEmpty(), qPrintable(dialogs.boxTexts().join(QLatin1Char('\n'))));

    QCOMPARE(tabs->currentWidget(), static_cast<QWidget *>(window.recodeTextTab));
    const QString shown = widget<QPlainTextEdit>(*window.recodeTextTab, "fromTextEdit")->toPlainText();
    // The shown text is what the utf-8 codec makes of the whole file, mark included.
    QCOMPARE(shown, QTextCodec::codecForName("utf-8")->toUnicode(bytes));
    QVERIFY(shown.contains(QStringLiteral("Привет, мир!")));
    // Opening the file doesn't strip its mark.
    QCOMPARE(testsupport::readBytes(path), bytes);
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TstRemoveBomTab)
#include "tst_removebomtab.moc"
