// The file list panel that both batch tabs share: search (mask, hidden files, links, sort order,
// Stop), drops, Delete, Clear, drag-enter, other keys and the state machine. Every test runs
// once in each tab, as the rows of one global table.

#include "tabs/recodefilestab.h"
#include "tabs/removebomtab.h"
#include "testsupport/expectedtexts.h"
#include "testsupport/panelform.h"
#include "testsupport/scripteddialogs.h"
#include "testsupport/testsupport.h"
#include "widgets/mylistview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Panel = testsupport::PanelForm;
using namespace testsupport::texts;

// Chooses which batch tab the global data row builds; init reads it to create a ProbeTab of that
// kind, and backupCopiesAreNotListed and failedRowsCarryTheirReasons read it to pick the tab's own
// widgets and texts.
enum TabKind { RecodeFiles, RemoveBom };

// Both tabs take a file that begins with the UTF-8 mark.
bool makeFile(const QString &path, const QByteArray &bytes = kBom + "x")
{
    // The parent folders are made first, so nested names such as "sub/deeper/D.Txt" can be written
    // in one call. The result is false if either step fails, which is why every caller wraps it in
    // QVERIFY.
    return QDir().mkpath(QFileInfo(path).absolutePath()) && testsupport::writeBytes(path, bytes);
}

// Turns the relative names of an expected list into the full paths the list shows, keeping their
// order so that comparisons still check sorting, e.g. prefixed("/t/", {"a.txt", "sub/b.txt"})
// gives {"/t/a.txt", "/t/sub/b.txt"}.
QStringList prefixed(const QString &prefix, const QStringList &names)
{
    QStringList result;
    for (const QString &name : names)
        result.append(prefix + name);
    return result;
}

// A batch tab with a hook into its acceptance test, which the walk asks once per file.
template <class Tab> class ProbeTab : public Tab
{
public:
    // Keeps a pointer to the function, not a copy, so a test can set the hook after the tab is
    // built and the next acceptance test sees it.
    explicit ProbeTab(std::function<void()> *onAcceptanceTest)
        : m_onAcceptanceTest(onAcceptanceTest)
    {
    }

protected:
    bool acceptsFile(const QString &path) const override
    {
        // init clears the function before each test, so for most tests this check skips the call
        // and the probe adds nothing.
        if (*m_onAcceptanceTest)
            (*m_onAcceptanceTest)();
        // The base class still decides, so filtering by mask, hidden option and backups stays the
        // tab's own.
        return Tab::acceptsFile(path);
    }

private:
    // Points at TstFileListPanel::m_onAcceptanceTest; the test object lives for the whole run,
    // while cleanup destroys each tab.
    std::function<void()> *m_onAcceptanceTest;
};

// QString's operator< compares UTF-16 code units, so "B.txt" < "_u.txt" < "a.txt". An empty or
// one-entry list counts as sorted.
bool isSortedByCodeUnits(const QStringList &list)
{
    return std::is_sorted(list.begin(), list.end());
}

}  // namespace

// Lets TabKind be stored in QTest data columns, which QFETCH_GLOBAL then reads back.
Q_DECLARE_METATYPE(TabKind)

class TstFileListPanel : public QObject
{
    Q_OBJECT

private slots:
    // Builds the global table; QTest runs every test function, with all its own rows, once for
    // each global row.
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void maskMatchesWholeNameIgnoringCase_data();
    void maskMatchesWholeNameIgnoringCase();
    void entriesStartWithTheFolderAsEntered_data();
    void entriesStartWithTheFolderAsEntered();
    void sortIsCaseSensitive();
    void hiddenFilesAndFolders_data();
    void hiddenFilesAndFolders();
    void symbolicLinksAreNotFollowed_data();
    void symbolicLinksAreNotFollowed();
    void missingFolderIsNotSearched();
    void versionControlFoldersAreNotEntered_data();
    void versionControlFoldersAreNotEntered();
    void backupCopiesAreNotListed_data();
    void backupCopiesAreNotListed();
    void countsAreGrouped();
    void returnInFieldStartsSearch_data();
    void returnInFieldStartsSearch();
    void stopDuringSearchKeepsSortedPart_data();
    void stopDuringSearchKeepsSortedPart();

    void drop_data();
    void drop();
    void stopDuringDropTakesNoFurtherUrls();
    void dragEnterAcceptsOnlyUrls_data();
    void dragEnterAcceptsOnlyUrls();

    void deleteRemovesSelectedRows_data();
    void deleteRemovesSelectedRows();
    void deleteIgnoredWhileBusy();
    void otherKeysLeaveEntries_data();
    void otherKeysLeaveEntries();
    void clearEmptiesList();
    void failedRowsCarryTheirReasons();

    void stateTable_data();
    void stateTable();
    void unknownStateChangesNothing();

private:
    // A fresh temporary folder per test, made in init and removed in cleanup.
    QString root() const { return m_dir->path(); }
    void search(const QString &path, const QString &mask, bool hidden = true);
    void sendDrop(const QList<QUrl> &urls);
    void sendKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Reads the model itself, not the view, so entries hidden or scrolled away still count.
    QStringList entries() const { return m_tab->filesModel->stringList(); }
    // An empty string when the tab has said nothing since init.
    QString lastStatus() const { return m_statuses.isEmpty() ? QString() : m_statuses.last(); }

    // Reset in cleanup, which deletes the folder and everything the test wrote there.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Called by ProbeTab once per acceptance test; null unless a test sets it.
    std::function<void()> m_onAcceptanceTest;
    // Held through the common base so every test works the same on either tab.
    std::unique_ptr<FileListTab> m_tab;
    // Built from the tab and the object names of its own controls, so it can list which controls a
    // state enables.
    std::unique_ptr<Panel> m_ui;
    // Every statusUpdated text in the order sent, cleared by init.
    QStringList m_statuses;
    // Saved by init and restored by cleanup, since some tests change the current folder to reach
    // relative paths.
    QString m_startDir;
    // Lives for the whole run, unlike m_dir, and holds the log file the app writes.
    QTemporaryDir m_logDir;
};

void TstFileListPanel::initTestCase_data()
{
    // The one global column, read by QFETCH_GLOBAL in init and in the tests that behave per tab.
    QTest::addColumn<TabKind>("tab");
    QTest::newRow("recode files") << RecodeFiles;
    QTest::newRow("remove BOM") << RemoveBom;
}

void TstFileListPanel::initTestCase()
{
    QVERIFY(m_logDir.isValid());
    // Done once for the whole run, with a log file in a folder of its own.
    testsupport::prepareApp(m_logDir.filePath(QStringLiteral("velquin.log")));
}

void TstFileListPanel::init()
{
    m_startDir = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Takes the current global row, so the same test code builds the recode tab in one pass and
    // the BOM tab in the other.
    QFETCH_GLOBAL(TabKind, tab);
    // Cleared before the tab is built, so a hook from the previous test can't fire during this
    // one.
    m_onAcceptanceTest = nullptr;
    if (tab == RecodeFiles) {
        m_tab = std::make_unique<ProbeTab<RecodeFilesTab>>(&m_onAcceptanceTest);
        // Besides the shared panel, the recode tab has two charset combos, a save-original
        // checkbox, an extension combo and its run button; the panel is told their names.
        m_ui =
            std::make_unique<Panel>(*m_tab,
                                    QList<const char *>{"fromCharsetCombo", "saveCharsetCombo", "saveOriginalCheckbox",
                                                        "originExtensionCombo", "recodeButton"});
    } else {
        m_tab = std::make_unique<ProbeTab<RemoveBomTab>>(&m_onAcceptanceTest);
        m_ui = std::make_unique<Panel>(*m_tab, QList<const char *>{"removeBomButton"});
    }
    // Cleared before connecting, so the list holds only what this test's tab reports.
    m_statuses.clear();
    // The connection ends with the tab it was made on, which cleanup destroys, so texts never
    // reach a later test.
    connect(m_tab.get(), &FileListTab::statusUpdated, this,
            [this](const QString &status) { m_statuses.append(status); });
}

void TstFileListPanel::cleanup()
{
    // Restored before m_dir is reset, so a test that moved into the temporary folder doesn't leave
    // the process inside a deleted folder.
    QDir::setCurrent(m_startDir);
    // The panel is reset before the tab, the reverse of the order init built them in.
    m_ui.reset();
    m_tab.reset();
    m_dir.reset();
}

// Fills the fields as a user would and clicks Find. Callers read the result right after the click,
// so they rely on the whole search having run by the time click() returns.
void TstFileListPanel::search(const QString &path, const QString &mask, bool hidden)
{
    m_ui->pathEdit->setText(path);
    m_ui->maskEdit->setText(mask);
    m_ui->searchHiddenCheckbox->setChecked(hidden);
    m_ui->findButton->click();
}

// A QVERIFY failure here returns only from this helper, so callers check QTest::currentTestFailed
// before reading the list.
void TstFileListPanel::sendDrop(const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    // As in a real drag, the drop goes to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_ui->filesList->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    // The drop goes to the same viewport, with the same data and position as the entry that was
    // accepted.
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_ui->filesList->viewport(), &event);
}

// Goes to the list view itself, not its viewport, with a press then a release, as a real key
// stroke would.
void TstFileListPanel::sendKey(int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(m_ui->filesList, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(m_ui->filesList, &release);
}

// --- search -------------------------------------------------------------------------------

void TstFileListPanel::maskMatchesWholeNameIgnoringCase_data()
{
    // Each mask runs on the same tree of ten files, set up by the test function.
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("expected");  // below the search folder, in the list's order

    // A folder is entered whatever its name, and is never listed itself.
    const QStringList txt{"A2.TXT", "a b.txt", "a.txt", "dir.csv/inner.txt", "sub/c.txt", "sub/deeper/D.Txt"};
    QTest::newRow("*.txt") << "*.txt" << txt;
    QTest::newRow("upper case mask") << "*.TXT" << txt;
    // The mask isn't split at ';', so only the file whose name holds the semicolon, "z.txt;1.csv",
    // matches.
    QTest::newRow("semicolon is part of one pattern") << "*.txt;*.csv" << QStringList{"z.txt;1.csv"};
    QTest::newRow("space is part of one pattern") << "*.txt *.csv" << QStringList{"m.txt x.csv"};
    QTest::newRow("*.csv") << "*.csv" << QStringList{"b.csv", "m.txt x.csv", "z.txt;1.csv"};
    QTest::newRow("question mark") << "?.CSV" << QStringList{"b.csv"};
    // The set covers one character: "a.txt", "a.txt.bak" and "b.csv" match, while "A2.TXT" fails
    // at its second character and "a b.txt" at its space.
    QTest::newRow("bracket set") << "[ab].*" << QStringList{"a.txt", "a.txt.bak", "b.csv"};
    // A match must cover the whole name, so "a.tx" finds neither "a.txt" nor "a.txt.bak".
    QTest::newRow("start of a name is no match") << "a.tx" << QStringList();
    QTest::newRow("part of a name is no match") << "txt" << QStringList();
    // An empty mask lists nothing at all, not every file.
    QTest::newRow("empty mask") << "" << QStringList();
    // All ten files, but no folder; "a b.txt" comes before "a.txt" because a space sorts before a
    // dot.
    QTest::newRow("lone asterisk") << "*" << QStringList{"A2.TXT",      "a b.txt",   "a.txt",
                                                         "a.txt.bak",   "b.csv",     "dir.csv/inner.txt",
                                                         "m.txt x.csv", "sub/c.txt", "sub/deeper/D.Txt",
                                                         "z.txt;1.csv"};
}

void TstFileListPanel::maskMatchesWholeNameIgnoringCase()
{
    QFETCH(QString, mask);
    QFETCH(QStringList, expected);

    const QString tree = root() + "/tree";
    // Names that test case, spaces, semicolons, a folder named like a match and nesting two levels
    // deep.
    for (const char *name : {"a.txt", "A2.TXT", "b.csv", "a.txt.bak", "a b.txt", "z.txt;1.csv", "m.txt x.csv",
                             "sub/c.txt", "sub/deeper/D.Txt", "dir.csv/inner.txt"})
        QVERIFY(makeFile(tree + '/' + QString::fromUtf8(name)));

    search(tree, mask);
    // Besides the set of files, this compares their order, which is code-unit order over the full
    // paths.
    QCOMPARE(entries(), prefixed(tree + '/', expected));
    QCOMPARE(lastStatus(), kSearchDone.arg(expected.size()));
    // A finished search leaves the tab ready again.
    QCOMPARE(m_tab->state(), Idle);
}

void TstFileListPanel::entriesStartWithTheFolderAsEntered_data()
{
    QTest::addColumn<QString>("entered");  // "<root>" stands for the temporary folder
    QTest::addColumn<QString>("prefix");

    // Each row gives the text typed into the path field and the prefix its entries must start
    // with.
    QTest::newRow("absolute") << "<root>/tree"
                              << "<root>/tree/";
    QTest::newRow("absolute with final slash") << "<root>/tree/"
                                               << "<root>/tree/";
    QTest::newRow("relative") << "tree"
                              << "tree/";
    QTest::newRow("relative with final slash") << "tree/"
                                               << "tree/";
    // The "./" is kept in the entries rather than tidied away.
    QTest::newRow("relative with dot") << "./tree"
                                       << "./tree/";
}

void TstFileListPanel::entriesStartWithTheFolderAsEntered()
{
    QFETCH(QString, entered);
    QFETCH(QString, prefix);

    QVERIFY(makeFile(root() + "/tree/a.txt"));
    QVERIFY(makeFile(root() + "/tree/sub/b.txt"));
    // Relative entries resolve against the temporary folder from here on; cleanup restores the
    // folder the run began in.
    QVERIFY(QDir::setCurrent(root()));
    // Filled in at run time, since the temporary folder's path differs on each run.
    entered.replace("<root>", root());
    prefix.replace("<root>", root());

    search(entered, "*.txt");
    // A final slash in the field isn't doubled: "tree/" gives "tree/a.txt", not "tree//a.txt".
    QCOMPARE(entries(), prefixed(prefix, {"a.txt", "sub/b.txt"}));

    // Progress names the folder that holds the file, absolute whatever was entered.
    const QStringList progress = m_statuses.filter(QRegularExpression('^' + kSearchingIn));
    QVERIFY(!progress.isEmpty());
    for (const QString &status : progress) {
        // The folder is whatever follows the fixed progress text.
        const QString folder = status.mid(kSearchingIn.size());
        QVERIFY2(QDir::isAbsolutePath(folder), qPrintable(folder));
        // Separators must be '/', on every platform.
        QVERIFY2(!folder.contains('\\'), qPrintable(folder));
        // canonicalPath resolves links in the temporary path, so a folder reached through a linked
        // parent still compares equal.
        const QString canonical = QDir(folder).canonicalPath();
        QVERIFY2(canonical == QDir(root() + "/tree").canonicalPath() ||
                     canonical == QDir(root() + "/tree/sub").canonicalPath(),
                 qPrintable(folder));
    }
}

void TstFileListPanel::sortIsCaseSensitive()
{
    const QString tree = root() + "/tree";
    // Mixes capitals, small letters, an underscore and a subfolder so that code-unit order differs
    // from an order that ignores case.
    for (const char *name : {"a.txt", "B.txt", "sub/Z.txt", "C.txt", "_u.txt", "b.txt"})
        QVERIFY(makeFile(tree + '/' + QString::fromLatin1(name)));

    search(tree, "*.txt");
    // Code-unit order: capitals, then '_', then small letters; 's' of sub after 'b'.
    QCOMPARE(entries(), prefixed(tree + '/', {"B.txt", "C.txt", "_u.txt", "a.txt", "b.txt", "sub/Z.txt"}));
    // Sorting is reported just before the final count of six.
    QCOMPARE(m_statuses.mid(m_statuses.size() - 2), (QStringList{kSorting, kSearchDone.arg(6)}));
}

void TstFileListPanel::hiddenFilesAndFolders_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QStringList>("expected");

    // With hidden files on, hidden folders are entered too, down to ".secret/deep".
    QTest::newRow("hidden on") << true << QStringList{".hidden.txt", ".secret/deep/x.txt", ".secret/inner.txt",
                                                      "sub/.h2.txt", "sub/ok.txt",         "visible.txt"};
    // With hidden files off, both hidden files and every file inside a hidden folder drop out,
    // including "sub/.h2.txt".
    QTest::newRow("hidden off") << false << QStringList{"sub/ok.txt", "visible.txt"};
}

void TstFileListPanel::hiddenFilesAndFolders()
{
    QFETCH(bool, hidden);
    QFETCH(QStringList, expected);

    const QString tree = root() + "/tree";
    for (const char *name :
         {"visible.txt", ".hidden.txt", ".secret/inner.txt", ".secret/deep/x.txt", "sub/.h2.txt", "sub/ok.txt"})
        QVERIFY(makeFile(tree + '/' + QString::fromLatin1(name)));

    // Only the hidden option differs between the two rows.
    search(tree, "*.txt", hidden);
    QCOMPARE(entries(), prefixed(tree + '/', expected));
    QCOMPARE(lastStatus(), kSearchDone.arg(expected.size()));
}

void TstFileListPanel::symbolicLinksAreNotFollowed_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("hidden on") << true;
    QTest::newRow("hidden off") << false;
}

void TstFileListPanel::symbolicLinksAreNotFollowed()
{
    QFETCH(bool, hidden);

    const QString tree = root() + "/tree";
    QVERIFY(makeFile(tree + "/real/a.txt"));
    QVERIFY(makeFile(root() + "/outside/o.txt"));
    // Four links: one to a file, one to a folder outside the tree, one that loops back to the
    // tree, and one pointing at nothing.
    QVERIFY(QFile::link(tree + "/real/a.txt", tree + "/link.txt"));
    QVERIFY(QFile::link(root() + "/outside", tree + "/linkdir"));
    QVERIFY(QFile::link(tree, tree + "/real/loop"));
    QVERIFY(QFile::link(tree + "/nowhere.txt", tree + "/dangling.txt"));

    search(tree, "*.txt", hidden);
    // "link.txt" and "dangling.txt" match the mask but aren't listed, and nothing is reached
    // through "linkdir" or the loop, so the walk ends.
    QCOMPARE(entries(), QStringList{tree + "/real/a.txt"});
    QCOMPARE(lastStatus(), kSearchDone.arg(1));
}

void TstFileListPanel::versionControlFoldersAreNotEntered_data()
{
    // An empty value searches the tree itself; otherwise a folder inside it is searched or
    // dropped.
    QTest::addColumn<QString>("searched");  // below the tree; empty for the tree itself
    QTest::addColumn<bool>("dropped");  // dropped on the list rather than searched
    QTest::addColumn<QStringList>("expected");  // below the tree

    // ".git", "sub/.svn" and "sub/.hg" are passed over, while ".github" and ".gitkeep.txt", which
    // only begin with such a name, are kept.
    const QStringList fromTop{".github/w.txt", "a.txt", "sub/.gitkeep.txt", "sub/b.txt"};
    QTest::newRow("tree searched") << QString() << false << fromTop;
    QTest::newRow("tree dropped") << QString() << true << fromTop;
    // A user who names the folder means it, and what lies in it.
    QTest::newRow(".git searched") << ".git" << false << QStringList{".git/config.txt", ".git/logs/HEAD.txt"};
    QTest::newRow(".git dropped") << ".git" << true << QStringList{".git/config.txt", ".git/logs/HEAD.txt"};
    // Only the searched form is tried for a version-control folder lower in the tree.
    QTest::newRow(".svn below searched") << "sub/.svn" << false << QStringList{"sub/.svn/entries.txt"};
}

void TstFileListPanel::versionControlFoldersAreNotEntered()
{
    QFETCH(QString, searched);
    QFETCH(bool, dropped);
    QFETCH(QStringList, expected);

    const QString tree = root() + "/tree";
    for (const char *name : {"a.txt", ".git/config.txt", ".git/logs/HEAD.txt", "sub/.svn/entries.txt",
                             "sub/.hg/store.txt", ".github/w.txt", "sub/.gitkeep.txt", "sub/b.txt"})
        QVERIFY(makeFile(tree + '/' + QString::fromLatin1(name)));
    // Expected names stay relative to the tree even when a folder below it is searched.
    const QString folder = searched.isEmpty() ? tree : tree + '/' + searched;

    if (dropped) {
        // A drop doesn't go through search(), so mask and hidden option are set by hand; hidden
        // must be on or ".github" would drop out.
        m_ui->maskEdit->setText("*.txt");
        m_ui->searchHiddenCheckbox->setChecked(true);
        sendDrop({QUrl::fromLocalFile(folder)});
    } else {
        search(folder, "*.txt");
    }
    QCOMPARE(entries(), prefixed(tree + '/', expected));
}

void TstFileListPanel::backupCopiesAreNotListed_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("expected");

    // The same seven files for every row; each row changes only the backup extension.
    const QStringList all{"a.txt", "a.txt.bak", "b.txt~", "c.txt", "c.txt~", "sub/d.txt", "sub/d.txt.bak"};
    // A name that ends in the extension is a backup only beside the file it was copied from.
    QTest::newRow(".bak") << ".bak" << QStringList{"a.txt", "b.txt~", "c.txt", "c.txt~", "sub/d.txt"};
    // "c.txt~" drops out because "c.txt" exists, but "b.txt~" stays because there is no "b.txt".
    QTest::newRow("~") << "~" << QStringList{"a.txt", "a.txt.bak", "b.txt~", "c.txt", "sub/d.txt", "sub/d.txt.bak"};
    // With no extension, no file counts as a backup.
    QTest::newRow("no extension") << "" << all;
}

void TstFileListPanel::backupCopiesAreNotListed()
{
    QFETCH_GLOBAL(TabKind, tab);
    // Skips only this row for the BOM tab; the recode tab still runs every row.
    if (tab != RecodeFiles)
        QSKIP("Only the recode-files tab makes backup copies");
    QFETCH(QString, extension);
    QFETCH(QStringList, expected);

    const QString tree = root() + "/tree";
    for (const char *name : {"a.txt", "a.txt.bak", "b.txt~", "c.txt", "c.txt~", "sub/d.txt", "sub/d.txt.bak"})
        QVERIFY(makeFile(tree + '/' + QString::fromLatin1(name)));
    // The extension comes from the recode tab's own combo, reached by its object name.
    testsupport::formWidget<QComboBox>(*m_tab, "originExtensionCombo")->setCurrentText(extension);
    // The mask "*" matches the backup copies too, so only the backup rule can leave them out.
    search(tree, "*");
    QCOMPARE(entries(), prefixed(tree + '/', expected));
}

void TstFileListPanel::countsAreGrouped()
{
    const QString tree = root() + "/tree";
    // Enough files for a count of four digits, which brings in a group separator.
    for (int i = 0; i < 1200; ++i)
        QVERIFY(makeFile(tree + QStringLiteral("/f%1.txt").arg(i)));
    // The expected count, 1200, with a no-break space as its group separator.
    const QString grouped = QStringLiteral("1") + QChar(0x00A0) + QStringLiteral("200");

    search(tree, "*.txt");
    QCOMPARE(lastStatus(), kSearchDone.arg(grouped));
    // The list is emptied first, or the drop would find all 1200 files already listed and add
    // none.
    m_tab->filesModel->setStringList({});
    m_ui->maskEdit->setText("*.txt");
    sendDrop({QUrl::fromLocalFile(tree)});
    QCOMPARE(lastStatus(), kAdded.arg(grouped));
    // Every row is selected, so the Delete count is 1200 as well.
    m_ui->filesList->selectAll();
    sendKey(Qt::Key_Delete);
    QCOMPARE(lastStatus(), kDeleted.arg(grouped));
}

void TstFileListPanel::missingFolderIsNotSearched()
{
    QVERIFY(makeFile(root() + "/tree/a.txt"));
    search(root() + "/tree", "*.txt");
    // The first search lists the one file, so there is something to keep.
    QCOMPARE(entries().size(), 1);

    // No search: the list stays as it was.
    search(root() + "/missing", "*.txt");
    QCOMPARE(entries().size(), 1);
    // The status names the missing folder with its full path.
    QCOMPARE(lastStatus(), QStringLiteral("Папка не найдена: %1").arg(root() + "/missing"));
    // A refused search ends with the tab idle, not in a search state.
    QCOMPARE(m_tab->state(), Idle);
}

void TstFileListPanel::returnInFieldStartsSearch_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("busy");

    // Each row gives the field that receives the Return key and whether a batch is running.
    QTest::newRow("path field") << "pathEdit" << false;
    QTest::newRow("mask field") << "maskEdit" << false;
    QTest::newRow("path field while a batch runs") << "pathEdit" << true;
}

void TstFileListPanel::returnInFieldStartsSearch()
{
    QFETCH(QString, field);
    QFETCH(bool, busy);

    QVERIFY(makeFile(root() + "/a.txt"));
    m_ui->pathEdit->setText(root());
    // Set directly to stand for a running batch, with no real work behind it.
    if (busy)
        m_tab->setState(Processing);
    // Only the path field is filled; the mask and hidden option stay as a fresh tab sets them,
    // which must let "a.txt" be found.
    QTest::keyClick(field == "pathEdit" ? m_ui->pathEdit : m_ui->maskEdit, Qt::Key_Return);

    if (busy) {
        // While busy, Return does nothing: no entries, no status, and the state stays as it was.
        QCOMPARE(entries(), QStringList());
        QCOMPARE(m_statuses, QStringList());
        QCOMPARE(m_tab->state(), Processing);
    } else {
        QCOMPARE(entries(), QStringList{root() + "/a.txt"});
        QCOMPARE(lastStatus(), kSearchDone.arg(1));
    }
}

void TstFileListPanel::stopDuringSearchKeepsSortedPart_data()
{
    // The other column is the number of files kept, which equals the number of acceptance tests
    // run.
    QTest::addColumn<int>("stopAtFile");  // 0: on the first progress text
    QTest::addColumn<int>("expectedCount");

    // Stop comes before any file is tested, yet the walk still tests one file and keeps it, giving
    // 1.
    QTest::newRow("on the first progress text") << 0 << 1;
    // Stop comes from inside the seventh acceptance test; that file is still kept, giving 7.
    QTest::newRow("at the seventh file") << 7 << 7;
}

void TstFileListPanel::stopDuringSearchKeepsSortedPart()
{
    QFETCH(int, stopAtFile);
    QFETCH(int, expectedCount);

    const QString tree = root() + "/tree";
    // Five folders d0 to d4 of ten files each; names alternate "F0", "f1", "F2" and so on, so the
    // kept part has capitals and small letters to sort.
    for (int folder = 0; folder < 5; ++folder) {
        for (int file = 0; file < 10; ++file) {
            const QString name = QString("%1%2.txt").arg(file % 2 ? 'f' : 'F').arg(file);
            QVERIFY(makeFile(QString("%1/d%2/%3").arg(tree).arg(folder).arg(name)));
        }
    }

    QList<bool> duringSearch;  // Find, Clear, the list, then Stop
    QList<bool> afterClick;
    QStringList statusesAfterStop;
    bool stopped = false;
    // Snapshots the four controls in the order the comment on duringSearch gives.
    auto controls = [this]() {
        return QList<bool>{m_ui->findButton->isEnabled(), m_ui->clearListButton->isEnabled(),
                           m_ui->filesList->isEnabled(), m_ui->stopButton->isEnabled()};
    };
    int rowsDuringSearch = -1;
    // Records the rows and controls just before Stop, then the controls right after, all from
    // inside the search.
    auto clickStop = [&]() {
        rowsDuringSearch = m_tab->filesModel->rowCount();
        duringSearch = controls();
        m_ui->stopButton->click();
        afterClick = controls();
        stopped = true;
    };
    // A second connection besides init's; only texts after the Stop click are collected here.
    connect(m_tab.get(), &FileListTab::statusUpdated, this, [&](const QString &status) {
        if (stopped)
            statusesAfterStop.append(status);
        else if (stopAtFile == 0 && status.startsWith(kSearchingIn))
            clickStop();
    });
    int filesSeen = 0;
    // Runs for every file the walk tests and clicks Stop once the count reaches stopAtFile; at 0
    // it never fires.
    m_onAcceptanceTest = [&]() {
        if (++filesSeen == stopAtFile)
            clickStop();
    };

    // An entry from before, so that rowsDuringSearch shows the view was emptied.
    m_tab->filesModel->setStringList({"from an earlier search"});
    search(tree, "*.txt");
    QVERIFY(stopped);
    // The view is emptied when the search starts and filled when it ends.
    QCOMPARE(rowsDuringSearch, 0);
    // While searching, only Stop is usable.
    QCOMPARE(duringSearch, (QList<bool>{false, false, false, true}));
    // Once clicked, Stop is disabled too, as the Stopping row of stateTable requires.
    QCOMPARE(afterClick, (QList<bool>{false, false, false, false}));

    // The walk ends right after the file in hand; what it found is kept, sorted.
    const QStringList found = entries();
    QCOMPARE(found.size(), expectedCount);
    // The walk tested no file after the one in hand, so every file tested was kept.
    QCOMPARE(filesSeen, expectedCount);
    QVERIFY(isSortedByCodeUnits(found));
    for (const QString &path : found)
        QVERIFY2(path.startsWith(tree + "/d") && QFileInfo(path).isFile(), qPrintable(path));
    QVERIFY(!statusesAfterStop.isEmpty());
    // A stopped search says so: its list is not the whole result.
    QCOMPARE(statusesAfterStop.last(), QStringLiteral("Поиск остановлен, найдено файлов: %1").arg(expectedCount));
    // No folder is entered after the stop.
    QVERIFY(statusesAfterStop.filter(QRegularExpression('^' + kSearchingIn)).isEmpty());
    QCOMPARE(m_tab->state(), Idle);
    // Stop's request is cleared once the search has ended, so the next run doesn't stop at once.
    QVERIFY(!m_tab->stopRequested);
    QVERIFY(m_ui->findButton->isEnabled());
    QVERIFY(!m_ui->stopButton->isEnabled());
}

// --- drops --------------------------------------------------------------------------------

void TstFileListPanel::drop_data()
{
    // Paths are below the drop folder; "http:" URLs are given as they are.
    QTest::addColumn<QStringList>("before");
    // The entries listed before the drop and the names dropped, in order.
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("expected");
    // The count the final status must report, which counts only newly listed files.
    QTest::addColumn<int>("added");

    // With mask "*.txt" and hidden off, a dropped "dir" leaves out ".h.txt", everything in ".hid"
    // and "skip.csv".
    const QStringList dirFiles{"dir/b.txt", "dir/d.txt", "dir/sub/c.txt"};
    // A file dropped by itself is listed even though the mask doesn't match it.
    QTest::newRow("file outside the mask") << QStringList() << QStringList{"z.csv"} << QStringList{"z.csv"} << 1;
    // A file already listed is neither listed twice nor counted.
    QTest::newRow("same file again") << QStringList{"z.csv"} << QStringList{"z.csv"} << QStringList{"z.csv"} << 0;
    // A dropped hidden file is listed though the hidden option is off; the option only matters
    // inside folders.
    QTest::newRow("hidden file") << QStringList() << QStringList{".top.txt"} << QStringList{".top.txt"} << 1;
    QTest::newRow("folder: mask and hidden option apply") << QStringList() << QStringList{"dir"} << dirFiles << 3;
    QTest::newRow("folder with final slash") << QStringList() << QStringList{"dir/"} << dirFiles << 3;
    // The folder's walk sorts the whole list, so "z.csv", dropped first, ends up after the
    // folder's files.
    QTest::newRow("file then folder: sorted in")
        << QStringList() << QStringList{"z.csv", "dir"} << dirFiles + QStringList{"z.csv"} << 4;
    // A file dropped after the folder is appended after the sort, so "a.csv" stays last though it
    // sorts first.
    QTest::newRow("folder then file: file stays last")
        << QStringList() << QStringList{"dir", "a.csv"} << dirFiles + QStringList{"a.csv"} << 4;
    QTest::newRow("earlier entries sorted in by a folder")
        << QStringList{"z.csv", "a.csv"} << QStringList{"dir"} << QStringList{"a.csv"} + dirFiles + QStringList{"z.csv"}
        << 3;
    // Without a folder nothing is sorted, so "a.csv" goes after "z.csv".
    QTest::newRow("earlier entries unsorted without a folder")
        << QStringList{"z.csv"} << QStringList{"a.csv"} << QStringList{"z.csv", "a.csv"} << 1;
    QTest::newRow("duplicates keep their first place")
        << QStringList() << QStringList{"z.csv", "a.csv", "z.csv"} << QStringList{"z.csv", "a.csv"} << 2;
    // "dir/d.txt" was already listed, so only two of the three are added, and it moves to its
    // sorted place.
    QTest::newRow("listed file of a dropped folder") << QStringList{"dir/d.txt"} << QStringList{"dir"} << dirFiles << 2;
    // The second URL names a file the folder already brought in, so the count stays 3.
    QTest::newRow("file of a dropped folder dropped again")
        << QStringList() << QStringList{"dir", "dir/b.txt"} << dirFiles << 3;
    // The web address and the missing file are passed over without being counted.
    QTest::newRow("web address and missing file skipped")
        << QStringList() << QStringList{"http://example.com/x.txt", "missing.txt", "a.csv"} << QStringList{"a.csv"}
        << 1;
}

void TstFileListPanel::drop()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, expected);
    QFETCH(int, added);

    // Every row works on the same tree, below the folder "drop".
    const QString base = root() + "/drop/";
    for (const char *name : {"dir/b.txt", "dir/d.txt", "dir/sub/c.txt", "dir/.h.txt", "dir/.hid/e.txt", "dir/skip.csv",
                             "z.csv", "a.csv", ".top.txt"})
        QVERIFY(makeFile(base + QString::fromLatin1(name)));
    m_ui->maskEdit->setText("*.txt");
    // Hidden off, so the rows show which hidden entries a folder walk leaves out.
    m_ui->searchHiddenCheckbox->setChecked(false);
    // Put straight into the model, bypassing any search, as the list's content before the drop.
    m_tab->filesModel->setStringList(prefixed(base, before));

    QList<QUrl> urls;
    for (const QString &name : dropped)
        urls.append(name.startsWith("http:") ? QUrl(name) : QUrl::fromLocalFile(base + name));
    sendDrop(urls);
    // A failure inside sendDrop only returns from the helper, so this stops the test before the
    // checks below.
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(entries(), prefixed(base, expected));
    QVERIFY(m_statuses.size() >= 2);
    // The drop ends by building the list, then reports how many files it added.
    QCOMPARE(m_statuses.mid(m_statuses.size() - 2),
             (QStringList{QStringLiteral("Построение списка"), kAdded.arg(added)}));
    QCOMPARE(m_tab->state(), Idle);
    // The list is usable again after the drop.
    QVERIFY(m_ui->filesList->isEnabled());
}

void TstFileListPanel::stopDuringDropTakesNoFurtherUrls()
{
    const QString base = root() + "/drop/";
    // Twenty files f00 to f19, zero-padded so their code-unit order is also their number order.
    for (int i = 0; i < 20; ++i)
        QVERIFY(makeFile(base + QString("many/f%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
    QVERIFY(makeFile(base + "last.txt"));
    // An unsorted list from before, which the folder's walk must sort.
    m_tab->filesModel->setStringList(prefixed(base, {"z.txt", "a.txt"}));

    bool stopped = false;
    // Stop is clicked on the first progress text, from inside the drop.
    connect(m_tab.get(), &FileListTab::statusUpdated, this, [&](const QString &status) {
        if (!stopped && status.startsWith(kSearchingIn)) {
            m_ui->stopButton->click();
            stopped = true;
        }
    });
    // The folder comes first, so "last.txt" can only be taken if the drop goes on after the stop.
    sendDrop({QUrl::fromLocalFile(base + "many"), QUrl::fromLocalFile(base + "last.txt")});
    if (QTest::currentTestFailed())
        return;

    QVERIFY(stopped);
    const QStringList list = entries();
    QVERIFY(list.contains(base + "a.txt") && list.contains(base + "z.txt"));
    QVERIFY2(!list.contains(base + "last.txt"), "a URL after the stop was taken");
    // Stopped after the folder's first file.
    QCOMPARE(list.size(), 3);
    // The folder's walk sorted the whole list, the earlier entries included.
    QVERIFY(isSortedByCodeUnits(list));
    // The count is the one file from "many": the three entries less the two from before.
    QCOMPARE(lastStatus(), QStringLiteral("Остановлено, добавлено файлов: %1").arg(list.size() - 2));
    QCOMPARE(m_tab->state(), Idle);
    // The request is cleared once the drop has ended.
    QVERIFY(!m_tab->stopRequested);
}

void TstFileListPanel::dragEnterAcceptsOnlyUrls_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    // URLs are accepted at entry even for a web address, which the drop itself later skips.
    QTest::newRow("local file") << QList<QUrl>{QUrl::fromLocalFile("/tmp/a.txt")} << QString() << true;
    QTest::newRow("web address") << QList<QUrl>{QUrl("http://example.com/a.txt")} << QString() << true;
    // Text that merely looks like a path isn't accepted.
    QTest::newRow("plain text") << QList<QUrl>() << "/tmp/a.txt" << false;
    QTest::newRow("no data") << QList<QUrl>() << QString() << false;
}

void TstFileListPanel::dragEnterAcceptsOnlyUrls()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(bool, accepted);

    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    // Offers both copy and move, so the check below shows the handler keeps the proposed action.
    QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Ignored first, so isAccepted afterwards reflects only what the list did.
    event.ignore();
    QCoreApplication::sendEvent(m_ui->filesList->viewport(), &event);

    QCOMPARE(event.isAccepted(), accepted);
    if (accepted)
        QCOMPARE(event.dropAction(), event.proposedAction());
    // Entering alone adds nothing.
    QCOMPARE(entries(), QStringList());
}

// --- Delete, other keys, Clear ------------------------------------------------------------

void TstFileListPanel::deleteRemovesSelectedRows_data()
{
    // Rows are selected in the order given, often not ascending, to show removal doesn't shift the
    // wrong rows.
    QTest::addColumn<QList<int>>("selectedInOrder");
    QTest::addColumn<QStringList>("remaining");

    // Removing e5, e1 and e3 from e0 to e7 leaves e0, e2, e4, e6 and e7.
    QTest::newRow("three apart, middle first") << QList<int>{5, 1, 3} << QStringList{"e0", "e2", "e4", "e6", "e7"};
    QTest::newRow("ends and middle") << QList<int>{7, 0, 4} << QStringList{"e1", "e2", "e3", "e5", "e6"};
    QTest::newRow("ascending") << QList<int>{2, 3, 6} << QStringList{"e0", "e1", "e4", "e5", "e7"};
    QTest::newRow("one row") << QList<int>{2} << QStringList{"e0", "e1", "e3", "e4", "e5", "e6", "e7"};
    QTest::newRow("every row") << QList<int>{7, 6, 5, 4, 3, 2, 1, 0} << QStringList();
    // Delete with nothing selected still reports, with a count of 0.
    QTest::newRow("nothing selected") << QList<int>() << QStringList{"e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7"};
}

void TstFileListPanel::deleteRemovesSelectedRows()
{
    QFETCH(QList<int>, selectedInOrder);
    QFETCH(QStringList, remaining);

    m_tab->filesModel->setStringList({"e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7"});
    QItemSelectionModel *selection = m_ui->filesList->selectionModel();
    for (int row : selectedInOrder)
        selection->select(m_tab->filesModel->index(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Confirms each row was selected once before Delete is sent.
    QCOMPARE(selection->selectedRows().size(), selectedInOrder.size());

    sendKey(Qt::Key_Delete);
    QCOMPARE(entries(), remaining);
    // Exactly one status, with the number of rows removed.
    QCOMPARE(m_statuses, QStringList{kDeleted.arg(selectedInOrder.size())});
}

void TstFileListPanel::deleteIgnoredWhileBusy()
{
    const QStringList rows{"e0", "e1", "e2"};
    m_tab->filesModel->setStringList(rows);
    m_ui->filesList->selectionModel()->select(m_tab->filesModel->index(1),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // With a batch running, Delete neither removes the selected row nor reports.
    m_tab->setState(Processing);
    sendKey(Qt::Key_Delete);
    QCOMPARE(entries(), rows);
    QCOMPARE(m_statuses, QStringList());
}

void TstFileListPanel::otherKeysLeaveEntries_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("down") << int(Qt::Key_Down) << int(Qt::NoModifier);
    QTest::newRow("up") << int(Qt::Key_Up) << int(Qt::NoModifier);
    QTest::newRow("shift down") << int(Qt::Key_Down) << int(Qt::ShiftModifier);
    QTest::newRow("home") << int(Qt::Key_Home) << int(Qt::NoModifier);
    QTest::newRow("end") << int(Qt::Key_End) << int(Qt::NoModifier);
    QTest::newRow("page down") << int(Qt::Key_PageDown) << int(Qt::NoModifier);
    // Select-all changes the selection only; nothing is removed.
    QTest::newRow("select all") << int(Qt::Key_A) << int(Qt::ControlModifier);
    // A letter may move to a matching row, but must not edit or remove it.
    QTest::newRow("type-ahead letter") << int(Qt::Key_E) << int(Qt::NoModifier);
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier);
}

void TstFileListPanel::otherKeysLeaveEntries()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    const QStringList rows{"e0", "e1", "e2", "e3", "e4"};
    m_tab->filesModel->setStringList(rows);
    const QModelIndex current = m_tab->filesModel->index(2);
    // Row 2 is made current and selected, so moving and selecting keys have something to act on.
    m_ui->filesList->selectionModel()->setCurrentIndex(current,
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    sendKey(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(entries(), rows);
    QCOMPARE(m_statuses, QStringList());
}

void TstFileListPanel::clearEmptiesList()
{
    m_tab->filesModel->setStringList({"e0", "e1"});
    // Clear reports once, with a fixed text.
    m_ui->clearListButton->click();
    QCOMPARE(entries(), QStringList());
    QCOMPARE(m_statuses, QStringList{QStringLiteral("Список файлов очищен")});
}

// --- state machine ------------------------------------------------------------------------

void TstFileListPanel::failedRowsCarryTheirReasons()
{
    QFETCH_GLOBAL(TabKind, tab);
    const QString missing = root() + "/missing.txt";
    const QString good = root() + "/good.txt";
    // Only the good file exists; the missing path is listed twice.
    QVERIFY(makeFile(good));
    m_tab->filesModel->setStringList({missing, good, missing});
    // The reason each tab gives for a file that went away after it was listed.
    const QString reason =
        tab == RecodeFiles ? QStringLiteral("не удалось прочитать файл: ") + kOsNoSuchFile : kNoSuchFile;

    // Collects the dialogs the run asks for, so the warning can be read back.
    testsupport::ScriptedDialogs dialogs;
    // Runs the tab's own batch over the three entries.
    testsupport::formWidget<QPushButton>(*m_tab, tab == RecodeFiles ? "recodeButton" : "removeBomButton")->click();

    // The good file leaves the list, while both rows of the missing file stay, duplicate included.
    QCOMPARE(entries(), (QStringList{missing, missing}));
    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = m_tab->filesModel->index(row);
        QCOMPARE(index.data(Qt::DisplayRole).toString(), missing);
        // The tip gives the whole path, then the reason.
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), missing + '\n' + reason);
    }
    // One warning for the whole run, not one per failed row.
    const QList<DialogRequest> boxes = dialogs.requestsOf(DialogRequest::Warning);
    QCOMPARE(boxes.size(), 1);
    // The details give one line per failed row, path then reason.
    QCOMPARE(boxes.first().details, (QStringList{missing + ": " + reason, missing + ": " + reason}.join('\n')));

    // The file is back: a second run has nothing to say about it.
    QVERIFY(makeFile(missing));
    testsupport::formWidget<QPushButton>(*m_tab, tab == RecodeFiles ? "recodeButton" : "removeBomButton")->click();
    // With the file back, both rows succeed and the list ends empty.
    QCOMPARE(entries(), QStringList());
    m_tab->filesModel->setStringList({missing});
    // Listing the path again gives a plain tooltip, so the earlier reason isn't carried over.
    QCOMPARE(m_tab->filesModel->index(0).data(Qt::ToolTipRole).toString(), missing);
}

void TstFileListPanel::stateTable_data()
{
    // For each state: whether Stop was requested, whether the working controls are enabled, and
    // whether Stop is enabled.
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("stopRequested");
    QTest::addColumn<bool>("working");
    QTest::addColumn<bool>("stop");

    // Only Idle leaves the working controls usable.
    QTest::newRow("Idle") << int(Idle) << false << true << false;
    QTest::newRow("Collecting") << int(Collecting) << false << false << true;
    QTest::newRow("Processing") << int(Processing) << false << false << true;
    // Stopping keeps the request but disables Stop, so it can't be clicked twice.
    QTest::newRow("Stopping") << int(Stopping) << true << false << false;
}

void TstFileListPanel::stateTable()
{
    QFETCH(int, state);
    QFETCH(bool, stopRequested);
    QFETCH(bool, working);
    QFETCH(bool, stop);

    // The outcome doesn't depend on the state the tab came from.
    for (WorkState before : {Idle, Collecting, Processing, Stopping}) {
        m_tab->setState(before);
        // The cast lets the int from the data column be set as a state.
        m_tab->setState(WorkState(state));
        const QByteArray where = "coming from state " + QByteArray::number(int(before));
        QCOMPARE(int(m_tab->state()), state);
        QVERIFY2(m_tab->stopRequested == stopRequested, where.constData());
        // The working controls include each tab's own, named when the panel was built in init.
        for (QWidget *control : m_ui->workingControls())
            QVERIFY2(control->isEnabled() == working, (where + ", " + control->objectName().toLatin1()).constData());
        QVERIFY2(m_ui->stopButton->isEnabled() == stop, where.constData());
        // These controls stay usable in every state.
        for (QWidget *control : m_ui->alwaysUsable())
            QVERIFY2(control->isEnabled(), (where + ", " + control->objectName().toLatin1()).constData());
    }
}

void TstFileListPanel::unknownStateChangesNothing()
{
    // Stopping first, so a change would show in the request flag and the buttons.
    m_tab->setState(Stopping);
    // 7 is outside the enum's values; state, stop request and buttons stay as Stopping set them.
    m_tab->setState(WorkState(7));
    QCOMPARE(m_tab->state(), Stopping);
    QVERIFY(m_tab->stopRequested);
    QVERIFY(!m_ui->findButton->isEnabled());
    QVERIFY(!m_ui->stopButton->isEnabled());

    m_tab->setState(Idle);
    // The same holds from Idle with -1: still Idle, no request, Find enabled.
    m_tab->setState(WorkState(-1));
    QCOMPARE(m_tab->state(), Idle);
    QVERIFY(!m_tab->stopRequested);
    QVERIFY(m_ui->findButton->isEnabled());
}

// Builds the application object and runs every test function once for each global row.
QTEST_MAIN(TstFileListPanel)
#include "tst_filelistpanel.moc"
