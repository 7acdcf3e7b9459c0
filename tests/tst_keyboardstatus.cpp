// The keyboard in the main window and its file lists (navigation and selection, Enter, Delete
// and where it leaves the current row, menu mnemonics, F10), and a status bar that keeps its
// text through status tips and cancelled dialogs.

#include "app/mainwindow.h"
#include "tabs/recodefilestab.h"
#include "tabs/recodetexttab.h"
#include "tabs/removebomtab.h"
#include "testsupport/expectedtexts.h"
#include "testsupport/scripteddialogs.h"
#include "testsupport/testsupport.h"
#include "text/appglobals.h"
#include "ui_mainwindow.h"
#include "ui_recodefilestab.h"
#include "ui_recodetexttab.h"
#include "widgets/mylistview.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// One key press with its modifiers.
struct KeyStroke
{
    // The key as a Qt::Key value kept in an int; it is cast back to Qt::Key when sent.
    int key;
    Qt::KeyboardModifiers modifiers;
};
using KeyStrokes = QList<KeyStroke>;

// Five rows, so row 2, where most tests start, has two rows on each side.
const QStringList kEntries{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"};
// Put in the status bar before an action, so a test can tell whether the action replaced it.
const QString kOldStatus = QStringLiteral("прежнее сообщение");

// Counts the status tips that reach an object.
class StatusTipCounter : public QObject
{
public:
    // The number of StatusTip events seen since the filter was installed.
    int count = 0;

protected:
    // The filter only counts: returning false passes every event, tips included, on to its target.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::StatusTip)
            ++count;
        return false;
    }
};

// Sorted, so the comparison does not depend on the order in which the selection model lists its
// rows.
QList<int> rowsOf(const QModelIndexList &indexes)
{
    QList<int> rows;
    for (const QModelIndex &index : indexes)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

// Lets a list of KeyStrokes be a column of test data.
Q_DECLARE_METATYPE(KeyStrokes)

class TstKeyboardStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keysReachTheList_data();
    void keysReachTheList();
    void enterOpensCurrentFile_data();
    void enterOpensCurrentFile();
    void enterOpensFileIntoEditor();
    void deleteLeavesCurrentRowAfterRemoved_data();
    void deleteLeavesCurrentRowAfterRemoved();
    void shiftClickAfterDeleteSelectsFromNextRow();

    void menusHaveMnemonics();
    void batchFormsHaveMnemonics_data();
    void batchFormsHaveMnemonics();
    void mnemonicsReachControls_data();
    void mnemonicsReachControls();
    void enterActivatesFocusedButton_data();
    void enterActivatesFocusedButton();
    void menuKeysOpenMenus_data();
    void menuKeysOpenMenus();

    void statusTipsKeepStatus_data();
    void statusTipsKeepStatus();
    void hoveringMenuEntryKeepsStatus();
    void cancelledDialogsKeepStatus_data();
    void cancelledDialogsKeepStatus();
    void longStatusShownWhole();

private:
    // Each batch tab's file list is its form widget named filesList.
    MyListView *list(QWidget *tab) const { return testsupport::formWidget<MyListView>(*tab, "filesList"); }
    // Null if the list's model is not a QStringListModel; the tests rely on it being one.
    QStringListModel *model(QWidget *tab) const { return qobject_cast<QStringListModel *>(list(tab)->model()); }
    // Shows the batch tab with `entries`, the row `current` current and selected, the list focused.
    MyListView *showList(QWidget *tab, const QStringList &entries, int current);
    void activateWindow();
    // What the user sees as the status is the status bar's current message.
    QString status() const { return m_window->ui->statusBar->currentMessage(); }

    // Holds the log and settings files of every test and lives for the whole run.
    QTemporaryDir m_dir;
    // Nothing queued: every box is closed and every file or folder dialog cancelled.
    std::unique_ptr<testsupport::ScriptedDialogs> m_dialogs;
    // Rebuilt by init for each test, so no window state carries over from one test to the next.
    std::unique_ptr<MainWindow> m_window;
};

void TstKeyboardStatus::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The window is destroyed after each test; without this, closing it as the last window could
    // make the application quit.
    QApplication::setQuitOnLastWindowClosed(false);
    testsupport::prepareApp(m_dir.filePath(QStringLiteral("velquin.log")));
}

void TstKeyboardStatus::init()
{
    // The scripted dialogs exist before the window and are released after it in cleanup, so every
    // dialog the window opens meets the script.
    m_dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    m_window = std::make_unique<MainWindow>(m_dir.filePath(QStringLiteral("velquin.ini")));
    m_window->resize(800, 600);
    m_window->show();
    // Key and mouse events need a window that is actually on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TstKeyboardStatus::cleanup()
{
    // Closes a menu that a test left open before its window is destroyed.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    m_window.reset();
    m_dialogs.reset();
}

MyListView *TstKeyboardStatus::showList(QWidget *tab, const QStringList &entries, int current)
{
    m_window->ui->tabWidget->setCurrentWidget(tab);
    MyListView *view = list(tab);
    // Replacing the list resets the model, so any earlier current row and selection are gone.
    model(tab)->setStringList(entries);
    // A negative row leaves the list with no current row and nothing selected.
    if (current >= 0)
        view->selectionModel()->setCurrentIndex(model(tab)->index(current),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Key clicks go to the focused widget, so the list must hold the focus.
    view->setFocus();
    return view;
}

void TstKeyboardStatus::activateWindow()
{
    // Shortcuts and mnemonics work only in the active window.
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

// --- the list ------------------------------------------------------------------------------

void TstKeyboardStatus::keysReachTheList_data()
{
    QTest::addColumn<KeyStrokes>("keys");
    QTest::addColumn<int>("current");  // starting from row 2, current and alone selected
    QTest::addColumn<QList<int>>("selected");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("down") << KeyStrokes{{Qt::Key_Down, none}} << 3 << QList<int>{3};
    QTest::newRow("up") << KeyStrokes{{Qt::Key_Up, none}} << 1 << QList<int>{1};
    QTest::newRow("home") << KeyStrokes{{Qt::Key_Home, none}} << 0 << QList<int>{0};
    QTest::newRow("end") << KeyStrokes{{Qt::Key_End, none}} << 4 << QList<int>{4};
    QTest::newRow("page down") << KeyStrokes{{Qt::Key_PageDown, none}} << 4 << QList<int>{4};
    QTest::newRow("page up") << KeyStrokes{{Qt::Key_PageUp, none}} << 0 << QList<int>{0};
    // From row 2, Shift+Down twice moves the current row to 4 and extends the selection from row 2
    // over rows 3 and 4.
    QTest::newRow("shift down twice") << KeyStrokes{{Qt::Key_Down, Qt::ShiftModifier},
                                                    {Qt::Key_Down, Qt::ShiftModifier}}
                                      << 4 << QList<int>{2, 3, 4};
    QTest::newRow("shift home") << KeyStrokes{{Qt::Key_Home, Qt::ShiftModifier}} << 0 << QList<int>{0, 1, 2};
    // Ctrl+Down moves the current row to 3 but leaves the selection on row 2.
    QTest::newRow("ctrl moves without selecting")
        << KeyStrokes{{Qt::Key_Down, Qt::ControlModifier}} << 3 << QList<int>{2};
    // Two Ctrl+Down reach row 4 without selecting; Ctrl+Space then selects it next to row 2.
    QTest::newRow("ctrl space adds a row") << KeyStrokes{{Qt::Key_Down, Qt::ControlModifier},
                                                         {Qt::Key_Down, Qt::ControlModifier},
                                                         {Qt::Key_Space, Qt::ControlModifier}}
                                           << 4 << QList<int>{2, 4};
    // Ctrl+A selects every row and leaves the current row where it was.
    QTest::newRow("ctrl a") << KeyStrokes{{Qt::Key_A, Qt::ControlModifier}} << 2 << QList<int>{0, 1, 2, 3, 4};
    // Typing d jumps to the first entry starting with that letter, d.txt in row 3.
    QTest::newRow("type-ahead") << KeyStrokes{{Qt::Key_D, none}} << 3 << QList<int>{3};
}

void TstKeyboardStatus::keysReachTheList()
{
    QFETCH(KeyStrokes, keys);
    QFETCH(int, current);
    QFETCH(QList<int>, selected);

    // Both batch tabs get the same keys, each with a freshly filled list and its own signal spy.
    for (QWidget *tab :
         {static_cast<QWidget *>(m_window->recodeFilesTab), static_cast<QWidget *>(m_window->removeBomTab)}) {
        MyListView *view = showList(tab, kEntries, 2);
        // None of these keys may send a file to be opened.
        QSignalSpy opened(tab, SIGNAL(recodeFile(QString, QString)));
        for (const KeyStroke &stroke : keys)
            QTest::keyClick(view, Qt::Key(stroke.key), stroke.modifiers);

        // The tab's class name labels a failure with the tab where it happened.
        const QByteArray where = tab->metaObject()->className();
        QVERIFY2(view->currentIndex().row() == current, where.constData());
        QVERIFY2(rowsOf(view->selectionModel()->selectedRows()) == selected, where.constData());
        // No key may change the content of the list.
        QCOMPARE(model(tab)->stringList(), kEntries);
        QCOMPARE(opened.count(), 0);
    }
}

void TstKeyboardStatus::enterOpensCurrentFile_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    // The keypad Enter comes with KeypadModifier, the way a keypad key arrives from the platform.
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void TstKeyboardStatus::enterOpensCurrentFile()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    // The current row counts, not the selection; each tab sends the charset of its double-click.
    m_window->recodeFilesTab->ui->fromCharsetCombo->setCurrentText(QStringLiteral("koi8-r"));
    // Each tab with the charset its recodeFile signal must carry.
    const QList<QPair<QWidget *, QString>> tabs{{m_window->recodeFilesTab, QStringLiteral("koi8-r")},
                                                {m_window->removeBomTab, QStringLiteral("utf-8")}};
    for (const auto &tabAndCharset : tabs) {
        QWidget *tab = tabAndCharset.first;
        MyListView *view = showList(tab, kEntries, 1);
        // NoUpdate moves the current row to 3 while the selection stays on row 1, so the test can
        // tell the current row from the selection.
        view->selectionModel()->setCurrentIndex(model(tab)->index(3), QItemSelectionModel::NoUpdate);
        QSignalSpy opened(tab, SIGNAL(recodeFile(QString, QString)));

        QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(opened.count(), 1);
        // Row 3 holds d.txt, the current row and not the selected one.
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("d.txt"));
        QCOMPARE(opened.at(0).at(1).toString(), tabAndCharset.second);
        QCOMPARE(model(tab)->stringList(), kEntries);

        // Without a current row there is nothing to open.
        model(tab)->setStringList(kEntries);
        // Setting the list again reset the model, which dropped the current row.
        QVERIFY(!view->currentIndex().isValid());
        QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Still one signal: Enter with no current row sent nothing.
        QCOMPARE(opened.count(), 1);
    }
}

void TstKeyboardStatus::enterOpensFileIntoEditor()
{
    const QString path = m_dir.filePath(QStringLiteral("opened.txt"));
    // A UTF-8 file with a byte order mark in front of the word that the editor is expected to
    // show.
    QVERIFY(testsupport::writeBytes(path, "\xef\xbb\xbf\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"));
    RecodeTextTab *editor = m_window->recodeTextTab;
    // A result left from earlier, to check that opening a file empties the result field.
    editor->ui->toTextEdit->setPlainText(QStringLiteral("результат прежнего текста"));

    // Opened from the remove-BOM tab, whose Enter sends utf-8; the editor shows the text without
    // the mark.
    MyListView *view = showList(m_window->removeBomTab, {path}, 0);
    QTest::keyClick(view, Qt::Key_Return);

    // Opening a file switches to the editor tab.
    QCOMPARE(m_window->ui->tabWidget->currentWidget(), static_cast<QWidget *>(editor));
    QCOMPARE(editor->ui->fromTextEdit->toPlainText(), QStringLiteral("привет"));
    QCOMPARE(editor->ui->toTextEdit->toPlainText(), QString());
    QCOMPARE(status(), QStringLiteral("Открыт файл %1 в кодировке utf-8").arg(path));
}

void TstKeyboardStatus::deleteLeavesCurrentRowAfterRemoved_data()
{
    QTest::addColumn<QList<int>>("selected");  // in the order of the clicks; the last one current
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QString>("current");  // empty: no current row

    // Removing row 1 makes c.txt, the row that followed it, current.
    QTest::newRow("one row") << QList<int>{1} << QStringList{"a.txt", "c.txt", "d.txt", "e.txt"}
                             << QStringLiteral("c.txt");
    QTest::newRow("a block") << QList<int>{1, 2} << QStringList{"a.txt", "d.txt", "e.txt"} << QStringLiteral("d.txt");
    // Rows 3 and 0 are removed with row 0 current; e.txt becomes current as the row that followed
    // the last removed one, not the old current row.
    QTest::newRow("apart, current first")
        << QList<int>{3, 0} << QStringList{"b.txt", "c.txt", "e.txt"} << QStringLiteral("e.txt");
    QTest::newRow("the first row") << QList<int>{0} << QStringList{"b.txt", "c.txt", "d.txt", "e.txt"}
                                   << QStringLiteral("b.txt");
    // With nothing after the removed rows, the row before them, c.txt, becomes current.
    QTest::newRow("the last rows") << QList<int>{3, 4} << QStringList{"a.txt", "b.txt", "c.txt"}
                                   << QStringLiteral("c.txt");
    // An empty expected name: data() of an invalid index gives an empty string.
    QTest::newRow("every row") << QList<int>{0, 1, 2, 3, 4} << QStringList() << QString();
}

void TstKeyboardStatus::deleteLeavesCurrentRowAfterRemoved()
{
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, remaining);
    QFETCH(QString, current);

    QWidget *tab = m_window->recodeFilesTab;
    // Starts with no current row and no selection, so only the rows set below are selected.
    MyListView *view = showList(tab, kEntries, -1);
    // Select with Rows adds each row without clearing the others and makes it current, like a
    // Ctrl-click; the last row set stays current.
    for (int row : selected)
        view->selectionModel()->setCurrentIndex(model(tab)->index(row),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);

    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(model(tab)->stringList(), remaining);
    QCOMPARE(view->currentIndex().data().toString(), current);
    // The new current row is not selected: a second Delete removes nothing.
    QCOMPARE(view->selectionModel()->selectedRows(), QModelIndexList());
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(model(tab)->stringList(), remaining);
    // The second Delete still reports its count, which is zero.
    QCOMPARE(status(), QStringLiteral("Из списка удалено файлов: 0"));
}

void TstKeyboardStatus::shiftClickAfterDeleteSelectsFromNextRow()
{
    QWidget *tab = m_window->removeBomTab;
    // Row 1, b, starts current and selected; c is added below, so Delete removes both.
    MyListView *view = showList(tab, {"a", "b", "c", "d", "e", "f", "g"}, 1);
    view->selectionModel()->select(model(tab)->index(2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(model(tab)->stringList(), (QStringList{"a", "d", "e", "f", "g"}));

    // A Shift-click on "f" selects from "d", the row that followed the removed ones.
    const QRect target = view->visualRect(model(tab)->index(3));
    // The Shift-click extends from the anchor, which must be d and not one of the removed rows.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, target.center());
    QStringList selected;
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        selected.append(index.data().toString());
    selected.sort();
    QCOMPARE(selected, (QStringList{"d", "e", "f"}));
}

// --- menus ---------------------------------------------------------------------------------

void TstKeyboardStatus::menusHaveMnemonics()
{
    // Every menu of the bar and every entry has its own key within its menu.
    QSet<int> menuKeys;
    for (QAction *menuAction : m_window->ui->menuBar->actions()) {
        // The key sequence of the letter after the ampersand, empty when the text has none.
        const QKeySequence key = QKeySequence::mnemonic(menuAction->text());
        QVERIFY2(!key.isEmpty(), qPrintable(menuAction->text()));
        // Keys of the menu bar must differ from each other; the keys of entries only have to
        // differ within their own menu.
        QVERIFY2(!menuKeys.contains(key[0]), qPrintable(menuAction->text()));
        menuKeys.insert(key[0]);
        QSet<int> entryKeys;
        for (QAction *entry : menuAction->menu()->actions()) {
            // Separators carry no text and take no key.
            if (entry->isSeparator())
                continue;
            const QKeySequence entryKey = QKeySequence::mnemonic(entry->text());
            QVERIFY2(!entryKey.isEmpty(), qPrintable(entry->text()));
            QVERIFY2(!entryKeys.contains(entryKey[0]), qPrintable(entry->text()));
            entryKeys.insert(entryKey[0]);
        }
    }
    // Titles are checked literally, each with its ampersand before the first letter.
    QCOMPARE(m_window->ui->menuFile->title(), QStringLiteral("&Файл"));
    QCOMPARE(m_window->ui->menuSettings->title(), QStringLiteral("&Настройки"));
    QCOMPARE(m_window->ui->actionFileExit->text(), QStringLiteral("&Выход"));
}

void TstKeyboardStatus::batchFormsHaveMnemonics_data()
{
    QTest::addColumn<QString>("tab");
    QTest::newRow("recode files") << "recode files";
    QTest::newRow("remove BOM") << "remove BOM";
}

void TstKeyboardStatus::batchFormsHaveMnemonics()
{
    QFETCH(QString, tab);

    // Any name other than recode files picks the remove-BOM tab.
    QWidget *page = tab == QLatin1String("recode files") ? static_cast<QWidget *>(m_window->recodeFilesTab)
                                                         : static_cast<QWidget *>(m_window->removeBomTab);
    // The menu bar's keys are taken in every tab.
    QSet<int> taken;
    for (QAction *menuAction : m_window->ui->menuBar->actions())
        taken.insert(QKeySequence::mnemonic(menuAction->text())[0]);
    int controls = 0;
    // Fails on a control without a key or with a key already taken by the menu bar or by another
    // control of this tab, and otherwise marks the key as taken.
    auto checkKey = [&](const QString &text, const QString &name) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        QVERIFY2(!key.isEmpty(), qPrintable(name + ": " + text));
        QVERIFY2(!taken.contains(key[0]), qPrintable(name + ": " + text));
        taken.insert(key[0]);
        ++controls;
    };
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        checkKey(button->text(), button->objectName());
        // A failed QVERIFY2 inside the lambda returns only from the lambda, so the failure is
        // checked here to stop the loop.
        if (QTest::currentTestFailed())
            return;
    }
    for (QLabel *label : page->findChildren<QLabel *>()) {
        // A label that shows a count or a state names no field, and takes no key.
        if (label->property("showsStatus").toBool())
            continue;
        // A label's key moves the focus to the field it names.
        QVERIFY2(label->buddy(), qPrintable(label->objectName()));
        checkKey(label->text(), label->objectName());
        if (QTest::currentTestFailed())
            return;
    }
    // At least eight controls were checked, so a form whose widgets were not found can't pass.
    QVERIFY(controls >= 8);
}

void TstKeyboardStatus::mnemonicsReachControls_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("letter");  // with Alt
    QTest::addColumn<QString>("focused");  // the widget that gets the focus, or empty
    QTest::addColumn<QString>("expectedStatus");  // the status the key leads to, or empty

    // Letters are Cyrillic capitals; each row expects either a widget to receive the focus or a
    // status text to appear.
    QTest::newRow("recode: path") << "recode files"
                                  << "П"
                                  << "pathEdit" << QString();
    QTest::newRow("recode: mask") << "recode files"
                                  << "М"
                                  << "maskEdit" << QString();
    QTest::newRow("recode: source") << "recode files"
                                    << "Х"
                                    << "fromCharsetCombo" << QString();
    QTest::newRow("recode: target") << "recode files"
                                    << "К"
                                    << "saveCharsetCombo" << QString();
    // Clear has no field to move to; its effect shows only in the status.
    QTest::newRow("recode: clear") << "recode files"
                                   << "Ч" << QString() << "Список файлов очищен";
    // Recode with an empty list reports the shared empty-list text.
    QTest::newRow("recode: recode") << "recode files"
                                    << "Р" << QString() << testsupport::texts::kEmptyList;
    QTest::newRow("BOM: path") << "remove BOM"
                               << "П"
                               << "pathEdit" << QString();
    QTest::newRow("BOM: clear") << "remove BOM"
                                << "Ч" << QString() << "Список файлов очищен";
    QTest::newRow("BOM: remove") << "remove BOM"
                                 << "У" << QString() << testsupport::texts::kEmptyList;
}

void TstKeyboardStatus::mnemonicsReachControls()
{
    QFETCH(QString, tab);
    QFETCH(QString, letter);
    QFETCH(QString, focused);
    QFETCH(QString, expectedStatus);

    QWidget *page = tab == QLatin1String("recode files") ? static_cast<QWidget *>(m_window->recodeFilesTab)
                                                         : static_cast<QWidget *>(m_window->removeBomTab);
    m_window->ui->tabWidget->setCurrentWidget(page);
    activateWindow();
    list(page)->setFocus();
    // The old status, so that a new one can only come from the key.
    m_window->ui->statusBar->showMessage(kOldStatus);

    // Alt and the letter, as a Russian keyboard layout sends it (keyClick takes only ASCII).
    const Qt::Key key = Qt::Key(letter.at(0).unicode());
    QTest::sendKeyEvent(QTest::Press, list(page), key, letter.toLower(), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, list(page), key, letter.toLower(), Qt::AltModifier);
    if (!focused.isEmpty())
        QTRY_COMPARE(QApplication::focusWidget(), page->findChild<QWidget *>(focused));
    if (!expectedStatus.isEmpty())
        QTRY_COMPARE(status(), expectedStatus);
}

void TstKeyboardStatus::enterActivatesFocusedButton_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expectedStatus");

    QTest::newRow("recode: find, Return") << "recode files"
                                          << "findButton" << int(Qt::Key_Return) << "Поиск завершён, найдено файлов: 0";
    QTest::newRow("recode: clear, Enter") << "recode files"
                                          << "clearListButton" << int(Qt::Key_Enter) << "Список файлов очищен";
    QTest::newRow("recode: recode, Return")
        << "recode files"
        << "recodeButton" << int(Qt::Key_Return) << testsupport::texts::kEmptyList;
    QTest::newRow("BOM: find, Enter") << "remove BOM"
                                      << "findButton" << int(Qt::Key_Enter) << "Поиск завершён, найдено файлов: 0";
    QTest::newRow("BOM: remove, Return") << "remove BOM"
                                         << "removeBomButton" << int(Qt::Key_Return) << testsupport::texts::kEmptyList;
}

void TstKeyboardStatus::enterActivatesFocusedButton()
{
    QFETCH(QString, tab);
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QString, expectedStatus);

    QWidget *page = tab == QLatin1String("recode files") ? static_cast<QWidget *>(m_window->recodeFilesTab)
                                                         : static_cast<QWidget *>(m_window->removeBomTab);
    m_window->ui->tabWidget->setCurrentWidget(page);
    activateWindow();
    // An empty folder, so that a search ends at once.
    testsupport::formWidget<QLineEdit>(*page, "pathEdit")->setText(m_dir.path());
    // A mask that no file matches.
    testsupport::formWidget<QLineEdit>(*page, "maskEdit")->setText(QStringLiteral("*.nothing"));
    auto *target = testsupport::formWidget<QPushButton>(*page, qPrintable(button));
    target->setFocus();
    // Waits until the focus has actually reached the button.
    QTRY_VERIFY(target->hasFocus());
    m_window->ui->statusBar->showMessage(kOldStatus);

    // The key goes straight to the button, and the status shows which action ran.
    QTest::keyClick(target, Qt::Key(key));
    QTRY_COMPARE(status(), expectedStatus);
}

void TstKeyboardStatus::menuKeysOpenMenus_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<bool>("fromEditor");  // else from a file list

    for (bool fromEditor : {false, true}) {
        const char *where = fromEditor ? ", in the editor" : ", in a list";
        // F10 opens the first menu of the bar, the File menu.
        QTest::addRow("F10%s", where) << int(Qt::Key_F10) << int(Qt::NoModifier) << "menuFile" << fromEditor;
        // Alt with the Unicode values of Ф and Н, the letters the File and Settings menus carry as
        // keys.
        QTest::addRow("Alt+Ф%s", where) << 0x0424 << int(Qt::AltModifier) << "menuFile" << fromEditor;
        QTest::addRow("Alt+Н%s", where) << 0x041D << int(Qt::AltModifier) << "menuSettings" << fromEditor;
    }
}

void TstKeyboardStatus::menuKeysOpenMenus()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, menu);
    QFETCH(bool, fromEditor);

    activateWindow();
    // The list hands the key on, and the window's shortcut takes it wherever the focus is.
    QWidget *focus = showList(m_window->recodeFilesTab, kEntries, 0);
    if (fromEditor) {
        m_window->ui->tabWidget->setCurrentWidget(m_window->recodeTextTab);
        focus = m_window->recodeTextTab->ui->fromTextEdit;
        focus->setFocus();
    }
    // Makes sure the key starts from the intended widget.
    QCOMPARE(QApplication::focusWidget(), focus);
    QVERIFY(!QApplication::activePopupWidget());

    // keyClick takes only Latin keys; a Cyrillic one goes without text, as Alt+key comes.
    QTest::sendKeyEvent(QTest::Click, focus, Qt::Key(key), QString(), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(QApplication::activePopupWidget());
    // The popup's object name tells which menu opened.
    QCOMPARE(QApplication::activePopupWidget()->objectName(), menu);
    // Neither the list nor the editor may have taken the key as input.
    QCOMPARE(model(m_window->recodeFilesTab)->stringList(), kEntries);
    QCOMPARE(m_window->recodeTextTab->ui->fromTextEdit->toPlainText(), QString());
}

// --- status bar ----------------------------------------------------------------------------

void TstKeyboardStatus::statusTipsKeepStatus_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("tip");

    // Each target gets both an empty tip and a text.
    for (const QString &tip : {QString(), QStringLiteral("подсказка")}) {
        const QByteArray suffix = tip.isEmpty() ? ", empty tip" : ", a tip";
        for (const char *target : {"MainWindow", "menuBar", "tabWidget", "saveAsButton", "findButton"})
            QTest::newRow(QByteArray(target).append(suffix).constData()) << QString::fromLatin1(target) << tip;
    }
}

void TstKeyboardStatus::statusTipsKeepStatus()
{
    QFETCH(QString, target);
    QFETCH(QString, tip);

    // Found by object name anywhere under the window; MainWindow stands for the window itself.
    QWidget *widget = target == QLatin1String("MainWindow") ? m_window.get() : m_window->findChild<QWidget *>(target);
    QVERIFY(widget);
    StatusTipCounter counter;
    // The filter on the window sees a tip sent to a child only if the tip travels up to the
    // window.
    m_window->installEventFilter(&counter);
    m_window->ui->statusBar->showMessage(kOldStatus);

    QStatusTipEvent event(tip);
    QCoreApplication::sendEvent(widget, &event);
    QCOMPARE(counter.count, 1);  // the tip reached the window, which kept the status
    QCOMPARE(status(), kOldStatus);
    // Removed before the counter, a local, goes out of scope.
    m_window->removeEventFilter(&counter);
}

void TstKeyboardStatus::hoveringMenuEntryKeepsStatus()
{
    activateWindow();
    StatusTipCounter counter;
    m_window->installEventFilter(&counter);
    m_window->ui->statusBar->showMessage(kOldStatus);

    // Opening a menu from the bar and moving to its entries, as the pointer or the arrows do.
    m_window->ui->menuBar->setActiveAction(m_window->ui->menuSettings->menuAction());
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(m_window->ui->menuSettings));
    // An entry becoming active sends its status tip; switching to the File menu and its Exit entry
    // sends more.
    m_window->ui->menuSettings->setActiveAction(m_window->ui->actionSettingsSaveState);
    m_window->ui->menuBar->setActiveAction(m_window->ui->menuFile->menuAction());
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(m_window->ui->menuFile));
    m_window->ui->menuFile->setActiveAction(m_window->ui->actionFileExit);
    // Escape closes the menu without running the entry.
    QTest::keyClick(m_window->ui->menuFile, Qt::Key_Escape);

    // Tips did reach the window, so the unchanged status is not because none were sent.
    QVERIFY(counter.count > 0);
    QCOMPARE(status(), kOldStatus);
    m_window->removeEventFilter(&counter);
}

void TstKeyboardStatus::cancelledDialogsKeepStatus_data()
{
    QTest::addColumn<QString>("dialog");

    QTest::newRow("save as") << "save as";
    QTest::newRow("folder of recode files") << "recode files folder";
    QTest::newRow("folder of remove BOM") << "remove BOM folder";
}

void TstKeyboardStatus::cancelledDialogsKeepStatus()
{
    QFETCH(QString, dialog);

    // Records each request that the window made, counted by kind below.
    const testsupport::ScriptedDialogs &dialogs = *m_dialogs;
    m_window->ui->statusBar->showMessage(kOldStatus);
    // Gives the editor a result, so Save As has text to save.
    m_window->recodeTextTab->ui->toTextEdit->setPlainText(QStringLiteral("результат"));
    QLineEdit *path = nullptr;
    QString pathBefore;
    if (dialog == QLatin1String("save as")) {
        // Triggers the first entry of the Save As menu.
        m_window->recodeTextTab->saveAsMenu->actions().constFirst()->trigger();
        QCOMPARE(dialogs.requestsOf(DialogRequest::SaveFileName).size(), 1);
    } else {
        // Only the recode files folder row starts with recode; the other folder row picks the
        // remove-BOM tab.
        QWidget *tab = dialog.startsWith(QLatin1String("recode")) ? static_cast<QWidget *>(m_window->recodeFilesTab)
                                                                  : m_window->removeBomTab;
        path = testsupport::formWidget<QLineEdit>(*tab, "pathEdit");
        pathBefore = path->text();
        testsupport::formWidget<QPushButton>(*tab, "selectPathButton")->click();
        QCOMPARE(dialogs.requestsOf(DialogRequest::ExistingFolder).size(), 1);
    }
    // After a cancelled dialog the status, and for the folder rows the path field, stay as they
    // were.
    QCOMPARE(status(), kOldStatus);
    if (path)
        QCOMPARE(path->text(), pathBefore);
}

void TstKeyboardStatus::longStatusShownWhole()
{
    // A fixed window size, so the checks of the label's width and wrapping start from a known
    // layout.
    m_window->resize(869, 529);
    // The remove-BOM tab's summary of a batch with a failure, its longest text.
    model(m_window->removeBomTab)->setStringList({m_dir.filePath(QStringLiteral("missing.txt"))});
    testsupport::formWidget<QPushButton>(*m_window->removeBomTab, "removeBomButton")->click();
    QVERIFY(status().startsWith(QStringLiteral("Не удалось убрать метку BOM у 1 файла из 1")));

    QLabel *label = m_window->statusText;
    QVERIFY(label->wordWrap());
    // Twice over, so that it needs more than one line whatever the font.
    for (const QString &text : {status(), status() + QLatin1Char(' ') + status()}) {
        m_window->ui->statusBar->showMessage(text);
        QCOMPARE(label->text(), text);
        // The label takes the status bar's width and the height of all its lines.
        QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
        // The label spans more than half the window, not just the width of one word.
        QVERIFY(label->width() > m_window->width() / 2);
    }
    // After the doubled text the label is at least two lines high.
    QVERIFY(label->height() >= 2 * label->fontMetrics().lineSpacing());
    // A path too long for any line can't be wrapped; it must not widen the window either.
    const int minimumWidth = m_window->minimumSizeHint().width();
    // 3000 characters with no space to break at.
    m_window->ui->statusBar->showMessage(QStringLiteral("Перекодировка файла /") + QString(3000, QLatin1Char('x')));
    // Lets the layouts react to the new text before the sizes are read.
    QCoreApplication::processEvents();
    // The window's minimum width is unchanged, so the long text does not force the window wider.
    QCOMPARE(m_window->minimumSizeHint().width(), minimumWidth);
    QVERIFY(m_window->width() < 3000);
    // A short text takes one line again.
    m_window->ui->statusBar->showMessage(kOldStatus);
    // QTRY waits for the layout to shrink the label back.
    QTRY_VERIFY(label->height() < 2 * label->fontMetrics().lineSpacing());
    QCOMPARE(label->text(), kOldStatus);
}

QTEST_MAIN(TstKeyboardStatus)
#include "tst_keyboardstatus.moc"
