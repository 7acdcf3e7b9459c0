// The recode-text tab: the recode pipeline through the windows-1251 panes, the recode button,
// save-as in every charset of the menu, and the main window's opening of a file into the tab.

#include "app/mainwindow.h"
#include "tabs/recodetexttab.h"
#include "testsupport/expectedtexts.h"
#include "testsupport/scripteddialogs.h"
#include "testsupport/testsupport.h"
#include "text/appglobals.h"
#include "text/charsetcodec.h"
#include "text/textfile.h"
#include "ui_mainwindow.h"
#include "ui_recodetexttab.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextCodec>
#include <QtTest>

#include <memory>

namespace texts = testsupport::texts;

namespace {

// Every Russian letter but the capitals И and Ш: none of the five charsets encodes it with the
// byte 0x98, which windows-1251 leaves undefined, so each encoding can be shown in the panes.
const QString kPangram = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
                                        "ЁЖ В ТУМАНЕ: АБВГДЕЗЙКЛМНОПРСТУФХЦЧЩЪЫЬЭЮЯ 0123456789!");

// The panes always show text as if its bytes were windows-1251. Every expected value in these
// tests is built by mapping text through this charset.
const QString kPane = QStringLiteral("windows-1251");

// What the panes show for `text` written in `charset`.
QString shownAs(const QString &text, const QString &charset)
{
    // The text is encoded in `charset`, and those bytes are decoded as windows-1251. For example,
    // "Привет" in utf-8 gives the two-characters-per-letter text that
    // utf8ShownAsWindows1251IsRepaired feeds to the recode.
    return codecForCharset(kPane)->toUnicode(codecForCharset(charset)->fromUnicode(text));
}

// A pane's text as it holds it (toPlainText() would show no-break spaces as plain spaces).
QString paneText(const QPlainTextEdit *pane)
{
    QString text = pane->document()->toRawText();
    // QTextDocument keeps block breaks as U+2029. Turning them back into '\n' lets results compare
    // with strings written with '\n'.
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    return text;
}

QString baseCharset(const QString &saveCharset)
{
    // The "utf-8 (BOM)" menu entry has no codec of its own; it encodes as utf-8 and adds the mark
    // in savedBackWithItsLineEnds and savedBytes.
    return saveCharset == QLatin1String("utf-8 (BOM)") ? QStringLiteral("utf-8") : saveCharset;
}

QByteArray savedBytes(const QString &text, const QString &saveCharset)
{
    // The expected file content is built in three steps: encode in the base charset, turn LF into
    // CR LF on Windows, then prefix the UTF-8 byte order mark for the BOM entry.
    QByteArray bytes = codecForCharset(baseCharset(saveCharset))->fromUnicode(text);
#ifdef Q_OS_WIN
    bytes.replace("\n", "\r\n");
#endif
    return saveCharset == QLatin1String("utf-8 (BOM)") ? QByteArray("\xEF\xBB\xBF") + bytes : bytes;
}

QString shownRecode(const QString &text, const QString &from, const QString &to)
{
    // recodeShownText returns more than the text; these tests that compare only the result use
    // just .text.
    return recodeShownText(text, from, to).text;
}

QAction *saveAction(RecodeTextTab *tab, const QString &charset)
{
    // The first action whose text matches the charset is taken; nullptr tells the caller the menu
    // has no such entry.
    for (QAction *action : tab->saveAsMenu->actions()) {
        if (action->text() == charset)
            return action;
    }
    return nullptr;
}

}  // namespace

// init gives every test function, and every data row, a fresh temporary directory, scripted
// dialogs and a shown MainWindow. cleanup destroys them, so no text, status or last path carries
// over from one test to the next.
class TestRecodeTextTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recodeThroughPanes_data();
    void recodeThroughPanes();
    void everyByteAsTheCodecsConvertIt();
    void sameCharsetKeepsReadableText_data();
    void sameCharsetKeepsReadableText();
    void utf8ShownAsWindows1251IsRepaired();
    void undefinedByte0x98();
    void charactersOutsideWindows1251AreKept_data();
    void charactersOutsideWindows1251AreKept();

    void tabStartsWithCatalogue();
    void recodeButtonThroughTheForm();
    void recodeThenSaveGivesTargetBytes_data();
    void recodeThenSaveGivesTargetBytes();

    void saveAs_data();
    void saveAs();
    void saveCancelled();
    void saveFailed();

    void recodeFileOpensIntoTheTab();
    void recodeFileFailure();
    void openChoosesCharset_data();
    void openChoosesCharset();
    void saveNeverWritesAStaleResult_data();
    void saveNeverWritesAStaleResult();
    void emptyPanesSaveNothing();
    void savedBackWithItsLineEnds_data();
    void savedBackWithItsLineEnds();
    void saveWithoutOpenedFile();
    void openButtonAndDrop_data();
    void openButtonAndDrop();
    void formFitsAtTwiceTheScale();
    void keyboard_data();
    void keyboard();
    void mnemonics();

private:
    // Saves through the menu item `charset`, answering the save dialog with `path` (empty: cancel).
    // Returns the save dialog's request.
    DialogRequest saveThroughMenu(const QString &charset, const QString &path);
    // The recode-text tab is reached through the main window, so signals and status messages go
    // through the real window.
    RecodeTextTab *tab() const { return m_window->recodeTextTab; }
    QString filePath(const QString &name) const { return m_dir->filePath(name); }
    // Statuses are read from the window's status bar, which is where the tab's messages end up.
    QString status() const { return m_window->ui->statusBar->currentMessage(); }
    // The last tab, so that making the recode-text tab current can be seen once there are others.
    // Shortcuts reach only the active window's focused widget.
    void focusOn(QWidget *widget)
    {
        // Key shortcuts are delivered only to the active window. The test waits for activation and
        // then checks focus, so a key click that silently went nowhere fails here instead of
        // later.
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        widget->setFocus();
        QVERIFY(widget->hasFocus());
    }
    void selectLastTab() { m_window->ui->tabWidget->setCurrentIndex(m_window->ui->tabWidget->count() - 1); }

    // cleanup resets these in reverse order: the window first, then the dialogs it reports to. The
    // directory, which holds its ini and log files, goes last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<testsupport::ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_window;
};

void TestRecodeTextTab::initTestCase()
{
    // Each cleanup destroys the only window; with quitting switched off, that does not end the
    // application between tests.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestRecodeTextTab::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // prepareApp is given a log file inside this test's directory, so logs from different tests
    // don't mix.
    testsupport::prepareApp(filePath(QStringLiteral("velquin.log")));
    // Clearing the last path means an open or save dialog starts with no directory left over from
    // an earlier test.
    AppGlobals::instance()->lastFilePath.clear();
    m_dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    // The window reads and writes its settings in a fresh ini file, so each test starts from
    // default settings.
    m_window = std::make_unique<MainWindow>(filePath(QStringLiteral("velquin.ini")));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestRecodeTextTab::cleanup()
{
    m_window.reset();
    m_dialogs.reset();
    m_dir.reset();
}

void TestRecodeTextTab::recodeThroughPanes_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    // The five charsets give 25 rows, including the five where a charset is recoded into itself.
    const QStringList charsets = {QStringLiteral("windows-1251"), QStringLiteral("koi8-r"), QStringLiteral("cp866"),
                                  QStringLiteral("ISO 8859-5"), QStringLiteral("utf-8")};
    for (const QString &from : charsets) {
        for (const QString &to : charsets)
            QTest::addRow("%s to %s", qPrintable(from), qPrintable(to)) << from << to;
    }
}

void TestRecodeTextTab::recodeThroughPanes()
{
    QFETCH(QString, from);
    QFETCH(QString, to);

    // A Russian text saved in `from` and shown through windows-1251 comes out as the same text
    // saved in `to`; with the same charset on both sides, as the source itself.
    const QString source = shownAs(kPangram, from);
    // The source is the pangram as the panes would show it after reading `from` bytes. Recoding
    // must give exactly what the panes would show for the `to` bytes.
    const QString result = shownRecode(source, from, to);
    QCOMPARE(result, shownAs(kPangram, to));
    if (from == to)
        QCOMPARE(result, source);
}

void TestRecodeTextTab::everyByteAsTheCodecsConvertIt()
{
    // The recode reads the charsets' mappings once into tables; each of the 256 bytes of every
    // pair comes out as the codecs themselves convert it, one character at a time.
    QTextCodec *pane = codecForCharset(kPane);
    // All 256 byte values, shown through the pane codec. The size check proves each byte became
    // exactly one character, including the byte 0x98 that windows-1251 leaves undefined.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString shownBytes = pane->toUnicode(all);
    QCOMPARE(shownBytes.size(), 256);
    // Every pair of the from-list is checked, not only the five used in recodeThroughPanes.
    const QStringList charsets = AppGlobals::instance()->fromCharsets;
    for (const QString &from : charsets) {
        for (const QString &to : charsets) {
            QTextCodec *source = codecForCharset(from);
            QTextCodec *target = codecForCharset(to);
            QString expected;
            if (from == QLatin1String("utf-8")) {
                // UTF-8 decodes several bytes into one character, so byte-by-byte expectations
                // don't apply. This branch only checks that the recode runs on all 256 bytes.
                expected = shownRecode(shownBytes, from, to);  // checked by the rows above
            } else {
                for (int b = 0; b < 256; ++b) {
                    const QString c = source->toUnicode(all.mid(b, 1));
                    // IgnoreHeader keeps a codec from writing a byte order mark in front of a
                    // single character.
                    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
                    const QByteArray written = target->fromUnicode(c.constData(), c.size(), &state);
                    // If the target can write the character, the pane shows the target's bytes.
                    // Otherwise there are two cases. When the pane itself can't hold the character
                    // (it encodes to "?" though it isn't "?"), the character is kept as it is.
                    // When the pane does hold it, it becomes "?". These are the "é kept" and "№
                    // lost" rows below.
                    if (state.invalidChars == 0)
                        expected += pane->toUnicode(written);
                    else
                        expected += pane->fromUnicode(c) == QByteArray("?") && c != QLatin1String("?")
                            ? c
                            : QStringLiteral("?");
                }
            }
            // QVERIFY2 names the failing pair, since one test function covers every pair.
            QVERIFY2(shownRecode(shownBytes, from, to) == expected, qPrintable(from + QLatin1String(" to ") + to));
        }
    }
}

void TestRecodeTextTab::sameCharsetKeepsReadableText_data()
{
    // The single-byte charsets decode every byte, so any text windows-1251 can carry survives.
    // (UTF-8 doesn't: readable Cyrillic in the panes is no valid UTF-8.)
    QTest::addColumn<QString>("charset");
    QTest::newRow("windows-1251") << "windows-1251";
    QTest::newRow("koi8-r") << "koi8-r";
    QTest::newRow("cp866") << "cp866";
    QTest::newRow("ISO 8859-5") << "ISO 8859-5";
}

void TestRecodeTextTab::sameCharsetKeepsReadableText()
{
    QFETCH(QString, charset);
    // The additions bring in the two capitals the pangram leaves out, plus quotes, a dash, № and
    // €. Each must come back unchanged when a single-byte charset is read and written as itself.
    const QString readable = kPangram + QStringLiteral(" ИШ «цитата» — №1 €");
    QCOMPARE(shownRecode(readable, charset, charset), readable);
}

void TestRecodeTextTab::utf8ShownAsWindows1251IsRepaired()
{
    // The recode is checked both ways: the utf-8 bytes shown as windows-1251 are repaired into the
    // word, and the word is turned back into them.
    QCOMPARE(shownRecode(QStringLiteral("РџСЂРёРІРµС‚"), QStringLiteral("utf-8"), kPane), QStringLiteral("Привет"));
    QCOMPARE(shownRecode(QStringLiteral("Привет"), kPane, QStringLiteral("utf-8")), QStringLiteral("РџСЂРёРІРµС‚"));
}

void TestRecodeTextTab::undefinedByte0x98()
{
    // И is D0 98 in UTF-8; what the panes make of the byte 0x98 is the codec's own business.
    const QString undefined = codecForCharset(kPane)->toUnicode(QByteArray("\x98"));
    QCOMPARE(undefined.size(), 1);
    const QString result = shownRecode(QStringLiteral("И"), kPane, QStringLiteral("utf-8"));
    // In windows-1251 the byte 0xD0 is the letter U+0420, so the result is that letter followed by
    // the pane's character for 0x98.
    QCOMPARE(result, QString(QChar(0x0420)) + undefined);

    tab()->ui->toTextEdit->setPlainText(result);
    const QString path = filePath(QStringLiteral("0x98.txt"));
    saveThroughMenu(kPane, path);
    const QByteArray bytes = testsupport::readBytes(path);
    // Saving as windows-1251 writes 0xD0 back, followed by what the codec writes for its own 0x98
    // character.
    QCOMPARE(bytes, QByteArray("\xD0") + codecForCharset(kPane)->fromUnicode(undefined));
    // Only a codec that gives the byte a character of its own carries it through.
    QCOMPARE(bytes == QByteArray("\xD0\x98"), undefined != QChar(QChar::ReplacementCharacter));
}

void TestRecodeTextTab::charactersOutsideWindows1251AreKept_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("status");

    // kept is the clause for characters left untouched. It comes after "; " because nothing in
    // these rows was lost.
    const QString kept = QStringLiteral("; оставлены как есть символов, которых нет в кодировке windows-1251: ");
    // Pasted characters that no pane byte stands for stay where they are.
    QTest::newRow("CJK, utf-8 to utf-8") << QStringLiteral("漢字") << "utf-8"
                                         << "utf-8" << QStringLiteral("漢字")
                                         << QStringLiteral("Текст перекодирован из utf-8 в utf-8") + kept +
            QStringLiteral("2, первый — «漢» (U+6F22) в строке 1, столбце 1");
    // The twelve pane characters of "Привет" in utf-8 bytes, then a space, put the emoji at column
    // 14. They are repaired, and the emoji stays.
    QTest::newRow("emoji among utf-8 bytes")
        << QStringLiteral("РџСЂРёРІРµС‚ 😀") << "utf-8" << kPane << QStringLiteral("Привет 😀")
        << QStringLiteral("Текст перекодирован из utf-8 в windows-1251") + kept +
            QStringLiteral("1, первый — «😀» (U+1F600) в строке 1, столбце 14");
    // koi8-r has no é, so shownAs writes it as "?". Putting é back in place of "?" makes a source
    // of koi8-r bytes with a real é pasted in at column 4.
    QTest::newRow("é in koi8-r bytes") << shownAs(QStringLiteral("café Привет"), QStringLiteral("koi8-r"))
                                              .replace(QLatin1Char('?'), QStringLiteral("é"))
                                       << "koi8-r" << kPane << QStringLiteral("café Привет")
                                       << QStringLiteral("Текст перекодирован из koi8-r в windows-1251") + kept +
            QStringLiteral("1, первый — «é» (U+00E9) в строке 1, столбце 4");
    // Read in windows-1251, the text is characters: é is written in the target when it can be...
    QTest::newRow("é written in utf-8") << QStringLiteral("é") << kPane << "utf-8"
                                        << shownAs(QStringLiteral("é"), "utf-8")
                                        << QStringLiteral("Текст перекодирован из windows-1251 в utf-8");
    // ... and left as it is when the target lacks it: "?" would lose it for nothing.
    QTest::newRow("é kept where koi8-r lacks it")
        << QStringLiteral("é да") << kPane << "koi8-r" << QStringLiteral("é ") + shownAs(QStringLiteral("да"), "koi8-r")
        << QStringLiteral("Текст перекодирован из windows-1251 в koi8-r") + kept +
            QStringLiteral("1, первый — «é» (U+00E9) в строке 1, столбце 1");
    // A character of the panes that the target lacks would be taken for a byte: it is lost.
    QTest::newRow("№ lost in koi8-r") << QStringLiteral("№ 5") << kPane << "koi8-r" << QStringLiteral("? 5")
                                      << QStringLiteral("Текст перекодирован из windows-1251 в koi8-r, но с потерями: "
                                                        "символов, которых нет в кодировке koi8-r: 1, первый — «№» "
                                                        "(U+2116) в строке 1, столбце 1");
}

void TestRecodeTextTab::charactersOutsideWindows1251AreKept()
{
    QFETCH(QString, source);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, result);
    QFETCH(QString, status);

    // The text and charsets go straight into the widgets, and a real mouse click runs the recode,
    // as a user would.
    tab()->ui->fromTextEdit->setPlainText(source);
    tab()->ui->fromCharsetCombo->setCurrentText(from);
    tab()->ui->toCharsetCombo->setCurrentText(to);
    QTest::mouseClick(tab()->ui->recodeButtom, Qt::LeftButton);
    QCOMPARE(paneText(tab()->ui->toTextEdit), result);
    QCOMPARE(this->status(), status);
    // No row may leave U+FFFD in the result, whatever was kept or lost.
    QVERIFY(!paneText(tab()->ui->toTextEdit).contains(QChar::ReplacementCharacter));
}

void TestRecodeTextTab::tabStartsWithCatalogue()
{
    const AppGlobals *globals = AppGlobals::instance();
    QStringList fromItems, toItems, menuItems;
    for (int i = 0; i < tab()->ui->fromCharsetCombo->count(); ++i)
        fromItems << tab()->ui->fromCharsetCombo->itemText(i);
    for (int i = 0; i < tab()->ui->toCharsetCombo->count(); ++i)
        toItems << tab()->ui->toCharsetCombo->itemText(i);
    for (QAction *action : tab()->saveAsMenu->actions())
        menuItems << action->text();
    // Both combos and the save menu are built from the AppGlobals lists, in the same order.
    QCOMPARE(fromItems, globals->fromCharsets);
    QCOMPARE(toItems, globals->toCharsets);
    // The charsets come first; then the save into the opened file and the line ends.
    QCOMPARE(menuItems.mid(0, globals->saveCharsets.size()), globals->saveCharsets);
    // Both sides start at windows-1251, the charset the panes show.
    QCOMPARE(tab()->ui->fromCharsetCombo->currentText(), kPane);
    QCOMPARE(tab()->ui->toCharsetCombo->currentText(), kPane);
    QCOMPARE(tab()->ui->saveAsButton->menu(), tab()->saveAsMenu);
    // The recode-text tab is the first tab of the main window.
    QCOMPARE(m_window->ui->tabWidget->indexOf(tab()), 0);
}

void TestRecodeTextTab::recodeButtonThroughTheForm()
{
    // In cp866 "а" is the byte 0xA0, which the pane shows as a no-break space.
    const QString source = shownAs(kPangram, QStringLiteral("cp866"));
    // The no-break space is why these comparisons use paneText and not toPlainText.
    QVERIFY(source.contains(QChar(QChar::Nbsp)));
    tab()->ui->fromTextEdit->setPlainText(source);
    tab()->ui->fromCharsetCombo->setCurrentText(QStringLiteral("cp866"));
    tab()->ui->toCharsetCombo->setCurrentText(QStringLiteral("koi8-r"));

    QTest::mouseClick(tab()->ui->recodeButtom, Qt::LeftButton);

    QCOMPARE(paneText(tab()->ui->toTextEdit), shownAs(kPangram, QStringLiteral("koi8-r")));
    // The recode leaves the source pane and both combos as they were; only the result pane
    // changes.
    QCOMPARE(paneText(tab()->ui->fromTextEdit), source);
    QCOMPARE(tab()->ui->fromCharsetCombo->currentText(), QStringLiteral("cp866"));
    QCOMPARE(tab()->ui->toCharsetCombo->currentText(), QStringLiteral("koi8-r"));
    QCOMPARE(status(), QStringLiteral("Текст перекодирован из cp866 в koi8-r"));

    // An empty source says where the text goes, and leaves the result as it was.
    tab()->ui->fromTextEdit->clear();
    // The empty source must not clear the earlier result: the result pane keeps the koi8-r text.
    QTest::mouseClick(tab()->ui->recodeButtom, Qt::LeftButton);
    QCOMPARE(paneText(tab()->ui->toTextEdit), shownAs(kPangram, QStringLiteral("koi8-r")));
    QCOMPARE(status(), texts::kPasteText);
}

void TestRecodeTextTab::recodeThenSaveGivesTargetBytes_data()
{
    QTest::addColumn<QString>("target");
    // One row for each entry of the to-list.
    for (const QString &charset : AppGlobals::instance()->toCharsets)
        QTest::newRow(qPrintable(charset)) << charset;
}

void TestRecodeTextTab::recodeThenSaveGivesTargetBytes()
{
    // Saving the result as windows-1251 writes the bytes the pane shows: the text in the target.
    QFETCH(QString, target);
    // The from combo stays at its default windows-1251, so the pangram counts as plain characters
    // to be written in `target`.
    tab()->ui->fromTextEdit->setPlainText(kPangram);
    tab()->ui->toCharsetCombo->setCurrentText(target);
    QTest::mouseClick(tab()->ui->recodeButtom, Qt::LeftButton);

    const QString path = filePath(QStringLiteral("recoded.txt"));
    QCOMPARE(saveThroughMenu(kPane, path).kind, DialogRequest::SaveFileName);
    // The file must hold the target charset's bytes, with CR LF line ends on Windows.
    QByteArray expected = codecForCharset(target)->fromUnicode(kPangram);
#ifdef Q_OS_WIN
    expected.replace("\n", "\r\n");
#endif
    QCOMPARE(testsupport::readBytes(path), expected);
}

DialogRequest TestRecodeTextTab::saveThroughMenu(const QString &charset, const QString &path)
{
    QAction *action = saveAction(tab(), charset);
    // qFatal stops the whole run, since every caller needs the action to exist.
    if (!action)
        qFatal("The save-as menu has no item %s", qPrintable(charset));
    // Requests are cleared first, so what this returns and what the caller counts afterwards come
    // from this save alone.
    m_dialogs->requests.clear();
    m_dialogs->answerPath(path);
    action->trigger();
    const QList<DialogRequest> asked = m_dialogs->requestsOf(DialogRequest::SaveFileName);
    // When no save dialog was asked for, a Warning-kind request with empty fields comes back.
    // Callers compare kind against SaveFileName to tell that the tab refused before asking for a
    // path.
    return asked.isEmpty() ? DialogRequest{DialogRequest::Warning, QString(), QString(), QString(), nullptr}
                           : asked.first();
}

void TestRecodeTextTab::saveAs_data()
{
    QTest::addColumn<QString>("charset");
    // One row for each charset of the save menu.
    for (const QString &charset : AppGlobals::instance()->saveCharsets)
        QTest::newRow(qPrintable(charset)) << charset;
}

void TestRecodeTextTab::saveAs()
{
    QFETCH(QString, charset);
    const QString result = QStringLiteral("Результат: ЁЖИК и ШИШКА\nвторая строка\n");
    // The source pane holds other text, to show that only the result pane is written.
    tab()->ui->fromTextEdit->setPlainText(QStringLiteral("источник не сохраняется"));
    tab()->ui->toTextEdit->setPlainText(result);
    const QString path = filePath(QStringLiteral("saved.txt"));

    const DialogRequest dialog = saveThroughMenu(charset, path);

    QCOMPARE(dialog.kind, DialogRequest::SaveFileName);
    // The dialog must be parented to the tab, not the window.
    QCOMPARE(dialog.parent, static_cast<QWidget *>(tab()));
    QCOMPARE(testsupport::readBytes(path), savedBytes(result, charset));
    QCOMPARE(status(), QStringLiteral("Сохранён файл %1 в кодировке %2").arg(path, charset));
    // Save-as doesn't change the last opened file path.
    QVERIFY(AppGlobals::instance()->lastFilePath.isEmpty());
    QCOMPARE(tab()->ui->toTextEdit->toPlainText(), result);
}

void TestRecodeTextTab::saveCancelled()
{
    tab()->ui->toTextEdit->setPlainText(QStringLiteral("текст"));
    m_window->ui->statusBar->showMessage(QStringLiteral("прежнее сообщение"));
    // The folder listing before and after proves a cancelled save writes nothing, not even an
    // empty file.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QCOMPARE(saveThroughMenu(QStringLiteral("utf-8 (BOM)"), QString()).kind, DialogRequest::SaveFileName);

    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // Cancelling leaves the earlier status message in place.
    QCOMPARE(status(), QStringLiteral("прежнее сообщение"));
}

void TestRecodeTextTab::saveFailed()
{
    const QString text = QStringLiteral("текст остаётся");
    tab()->ui->toTextEdit->setPlainText(text);
    const QString path = filePath(QStringLiteral("no-such-folder/saved.txt"));
    // The expected error text comes from writeTextFile called on the same unreachable path, so the
    // test doesn't depend on the platform's wording.
    const QString error = writeTextFile(path, text, QStringLiteral("koi8-r"), true).errorString;
    QVERIFY(!error.isEmpty());

    QCOMPARE(saveThroughMenu(QStringLiteral("koi8-r"), path).kind, DialogRequest::SaveFileName);

    QCOMPARE(status(), QStringLiteral("Не удалось сохранить файл %1. Ошибка: %2").arg(path, error));
    // The box follows the dialog.
    QCOMPARE(m_dialogs->requests.size(), 2);
    const DialogRequest box = m_dialogs->requests.last();
    QCOMPARE(box.kind, DialogRequest::Critical);
    QCOMPARE(box.text, QStringLiteral("Не удалось сохранить файл %1.\nОшибка: %2").arg(path, error));
    QCOMPARE(box.parent, static_cast<QWidget *>(tab()));
    QCOMPARE(tab()->ui->toTextEdit->toPlainText(), text);
    // The save must not create the missing folder.
    QVERIFY(!QFileInfo::exists(filePath(QStringLiteral("no-such-folder"))));
}

void TestRecodeTextTab::recodeFileOpensIntoTheTab()
{
    const QString path = filePath(QStringLiteral("dos.txt"));
    const QString content = QStringLiteral("Привет из DOS\nвторая строка");
    // The file holds cp866 bytes, while the combos are set to other charsets, to show which
    // settings opening changes.
    QVERIFY(testsupport::writeBytes(path, codecForCharset(QStringLiteral("cp866"))->fromUnicode(content)));

    tab()->ui->fromCharsetCombo->setCurrentText(QStringLiteral("koi8-r"));
    tab()->ui->toCharsetCombo->setCurrentText(QStringLiteral("ISO 8859-5"));
    tab()->ui->toTextEdit->setPlainText(QStringLiteral("прежний результат"));
    // Another tab is made current first, so the check below shows that opening a file switches to
    // the recode-text tab.
    selectLastTab();

    // recodeFile is called by name with a direct connection, so it has finished when invokeMethod
    // returns.
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "recodeFile", Qt::DirectConnection, Q_ARG(QString, path),
                                      Q_ARG(QString, QStringLiteral("cp866"))));

    QCOMPARE(m_window->ui->tabWidget->currentWidget(), static_cast<QWidget *>(tab()));
    // The file is decoded into real characters, so the from combo is reset to windows-1251.
    // Recoding those characters as windows-1251 then changes nothing. The target combo keeps its
    // value.
    QCOMPARE(tab()->ui->fromCharsetCombo->currentText(), kPane);
    QCOMPARE(tab()->ui->fromTextEdit->toPlainText(), content);
    QCOMPARE(tab()->ui->toCharsetCombo->currentText(), QStringLiteral("ISO 8859-5"));
    // The result of the previous text is gone.
    QCOMPARE(tab()->ui->toTextEdit->toPlainText(), QString());
    QCOMPARE(AppGlobals::instance()->lastFilePath, path);
    QCOMPARE(status(), texts::kFileOpened.arg(path, QStringLiteral("cp866")));

    // The empty result pane is not saved over the file, nor anywhere.
    const QByteArray before = testsupport::readBytes(path);
    // An empty result pane is refused before any dialog, hence the Warning kind. The file's bytes
    // stay the same.
    QCOMPARE(saveThroughMenu(QStringLiteral("utf-8"), QString()).kind, DialogRequest::Warning);
    QCOMPARE(testsupport::readBytes(path), before);
    QCOMPARE(status(),
             QStringLiteral("Нечего сохранять: правое поле пусто. Сначала нажмите «Перекодировать» или "
                            "«Определить»"));

    // Once there is a result, the save dialog proposes the opened file itself.
    QTest::mouseClick(tab()->ui->recodeButtom, Qt::LeftButton);
    const DialogRequest after = saveThroughMenu(QStringLiteral("utf-8"), QString());
    QCOMPARE(after.kind, DialogRequest::SaveFileName);
    QCOMPARE(after.directory, path);
    QCOMPARE(testsupport::readBytes(path), before);
}

void TestRecodeTextTab::openChoosesCharset_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("chosen");  // what the list passes; empty: nothing chosen
    QTest::addColumn<QString>("shown");  // the source pane afterwards
    QTest::addColumn<QString>("status");  // %1: the path

    const QString prose = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. "
                                         "Широкая электрификация южных губерний даст мощный толчок подъёму "
                                         "сельского хозяйства.\n");
    const QString opened = QStringLiteral("Открыт файл %1 в кодировке ");
    // The chosen charset is used even though the bytes are koi8-r: the pane shows the koi8-r bytes
    // decoded as cp866.
    QTest::newRow("chosen source wins") << codecForCharset(QStringLiteral("koi8-r"))->fromUnicode(prose) << "cp866"
                                        << codecForCharset(QStringLiteral("cp866"))
                                               ->toUnicode(
                                                   codecForCharset(QStringLiteral("koi8-r"))->fromUnicode(prose))
                                        << opened + QStringLiteral("cp866");
    // A stray byte the chosen charset can't decode is named, not hidden.
    QTest::newRow("chosen utf-8 with a stray byte")
        << QByteArray("\xFF") + prose.toUtf8() << "utf-8" << QString(QChar::ReplacementCharacter) + prose
        << opened + QStringLiteral("utf-8, но с потерями: байтов, недопустимых в кодировке utf-8: 1, первый — 0xFF");
    QTest::newRow("utf-8 detected") << prose.toUtf8() << QString() << prose
                                    << opened + QStringLiteral("utf-8 (определена автоматически)");
    QTest::newRow("koi8-r detected") << codecForCharset(QStringLiteral("koi8-r"))->fromUnicode(prose) << QString()
                                     << prose << opened + QStringLiteral("koi8-r (определена автоматически)");
    // A pure ASCII file is shown as windows-1251, and the status says why.
    QTest::newRow("ASCII") << QByteArray("plain text\n") << QString() << QStringLiteral("plain text\n")
                           << opened + QStringLiteral("windows-1251 (в файле только символы ASCII)");
    // One capitalised word is too little to be sure of: the bytes are shown as windows-1251.
    const QByteArray word = codecForCharset(QStringLiteral("koi8-r"))->fromUnicode(QStringLiteral("ПОНЯЛ"));
    // Five capital letters are too few for detection, so the koi8-r bytes are shown undecoded, as
    // windows-1251.
    QTest::newRow("unsure") << word << QString() << shownAs(QStringLiteral("ПОНЯЛ"), QStringLiteral("koi8-r"))
                            << opened + QStringLiteral("windows-1251: кодировку не удалось определить уверенно");
}

void TestRecodeTextTab::openChoosesCharset()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    QFETCH(QString, status);

    const QString path = filePath(QStringLiteral("opened.txt"));
    QVERIFY(testsupport::writeBytes(path, content));
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "recodeFile", Qt::DirectConnection, Q_ARG(QString, path),
                                      Q_ARG(QString, chosen)));
    QCOMPARE(paneText(tab()->ui->fromTextEdit), shown);
    // Only the start is compared because the status can go on after the part given in the row; the
    // message names the actual status on failure.
    QVERIFY2(this->status().startsWith(status.arg(path)), qPrintable(this->status()));
    QCOMPARE(tab()->ui->fromCharsetCombo->currentText(), kPane);
    // Opening through recodeFile shows no dialog, even for the stray-byte row.
    QVERIFY(m_dialogs->requests.isEmpty());

    // The command line and a file manager open it the same way as the list with nothing chosen.
    if (chosen.isEmpty()) {
        // The pane is emptied first, so the second comparison proves openPath filled it again.
        tab()->setFromText(QString());
        m_window->openPath(path);
        QCOMPARE(paneText(tab()->ui->fromTextEdit), shown);
        QVERIFY2(this->status().startsWith(status.arg(path)), qPrintable(this->status()));
    }
}

void TestRecodeTextTab::saveNeverWritesAStaleResult_data()
{
    // change holds flags: "edit" overwrites the result by hand, "paste" replaces the source, and
    // "combo" picks another target.
    QTest::addColumn<QString>("change");  // what happens after the first recode
    QTest::addColumn<bool>("answer");  // to the question, when there is one
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("saved");  // the file's text in windows-1251; empty: no file

    const QString first = QStringLiteral("первый текст");
    const QString second = QStringLiteral("второй текст");
    // A hand-edited result is saved as it is. A new source or target alone is recoded again before
    // saving. Only a hand-edited result that no longer matches a new source raises the question:
    // "no" saves nothing, "yes" saves the new recode.
    QTest::newRow("nothing changed") << "" << false << false << shownAs(first, "koi8-r");
    QTest::newRow("result edited by hand") << "edit result" << false << false << QStringLiteral("правка");
    QTest::newRow("new text pasted") << "paste" << false << false << shownAs(second, "koi8-r");
    QTest::newRow("other target chosen") << "combo" << false << false << shownAs(first, "cp866");
    QTest::newRow("edited, then new text, answered no") << "edit and paste" << false << true << "";
    QTest::newRow("edited, then new text, answered yes")
        << "edit and paste" << true << true << shownAs(second, "koi8-r");
}

void TestRecodeTextTab::saveNeverWritesAStaleResult()
{
    QFETCH(QString, change);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(QString, saved);

    // The first text is recoded from windows-1251 to koi8-r, so the panes show its koi8-r bytes.
    tab()->ui->fromTextEdit->setPlainText(QStringLiteral("первый текст"));
    tab()->ui->toCharsetCombo->setCurrentText(QStringLiteral("koi8-r"));
    QTest::mouseClick(tab()->ui->recodeButtom, Qt::LeftButton);
    if (change.contains(QLatin1String("edit")))
        tab()->ui->toTextEdit->setPlainText(QStringLiteral("правка"));
    if (change.contains(QLatin1String("paste")))
        tab()->ui->fromTextEdit->setPlainText(QStringLiteral("второй текст"));
    if (change == QLatin1String("combo"))
        tab()->ui->toCharsetCombo->setCurrentText(QStringLiteral("cp866"));

    const QString path = filePath(QStringLiteral("saved.txt"));
    // The answer is queued for every row, but it is used only in the rows where the tab asks.
    m_dialogs->answerQuestion(answer);
    saveThroughMenu(kPane, path);
    QCOMPARE(m_dialogs->requestsOf(DialogRequest::Question).size(), asked ? 1 : 0);
    QCOMPARE(QFileInfo::exists(path), !saved.isEmpty());
    if (saved.isEmpty()) {
        // Refusing leaves no file and a status that explains the result pane came from another
        // text or recode.
        QCOMPARE(status(),
                 QStringLiteral("Текст не сохранён: правое поле получено из другого текста или другой "
                                "перекодировкой"));
        return;
    }
    QCOMPARE(testsupport::readBytes(path), codecForCharset(kPane)->fromUnicode(saved));
    // After saving, the result pane shows the text that was written, so a save that recoded again
    // also updates the pane.
    QCOMPARE(paneText(tab()->ui->toTextEdit), saved);
    QCOMPARE(status(), texts::kFileSaved.arg(path, kPane));
}

void TestRecodeTextTab::emptyPanesSaveNothing()
{
    const QString path = filePath(QStringLiteral("saved.txt"));
    // With both panes empty, the tab refuses without opening the save dialog.
    saveThroughMenu(QStringLiteral("utf-8"), path);
    QVERIFY(m_dialogs->requests.isEmpty());
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(status(), QStringLiteral("Нечего сохранять: правое поле пусто"));
}

void TestRecodeTextTab::savedBackWithItsLineEnds_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("chosenLineEnd");  // picked in the menu before saving; empty: none
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("status");

    const QString koi8 = QStringLiteral("koi8-r");
    // Every row but the last is koi8-r bytes of the same three lines, differing only in line ends.
    const auto bytes = [](const QString &text) { return codecForCharset(QStringLiteral("koi8-r"))->fromUnicode(text); };
    const QString lines = QStringLiteral("Первая строка русского текста\nвторая строка русского текста\nтретья\n");
    QString crLf = lines;
    crLf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    QString cr = lines;
    cr.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // LF adds nothing to the saved status. Any other line end found in the file is named after the
    // status. A choice made in the menu replaces the file's own line ends.
    QTest::newRow("LF") << bytes(lines) << QString() << bytes(lines) << QString();
    QTest::newRow("CR LF") << bytes(crLf) << QString() << bytes(crLf) << QStringLiteral(", концы строк CR LF");
    QTest::newRow("lone CR") << bytes(cr) << QString() << bytes(cr) << QStringLiteral(", концы строк CR");
    QTest::newRow("CR LF saved as LF by choice") << bytes(crLf) << "\n" << bytes(lines) << QString();
    const QString bomText = QStringLiteral("Текст с меткой\r\n");
    // A file with the UTF-8 mark is saved back with the mark and its CR LF ends.
    QTest::newRow("utf-8 with its mark") << QByteArray("\xEF\xBB\xBF") + bomText.toUtf8() << QString()
                                         << QByteArray("\xEF\xBB\xBF") + bomText.toUtf8()
                                         << QStringLiteral(", концы строк CR LF");
}

void TestRecodeTextTab::savedBackWithItsLineEnds()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, chosenLineEnd);
    QFETCH(QByteArray, saved);
    QFETCH(QString, status);

    const QString path = filePath(QStringLiteral("lines.txt"));
    QVERIFY(testsupport::writeBytes(path, content));
    // openFile loads the file straight into the tab, without the main window.
    QVERIFY(tab()->openFile(path));
    // The charset named in the overwrite question follows from the content: a leading 0xEF here
    // means the BOM row.
    const QString charset = content.startsWith("\xEF") ? QStringLiteral("utf-8 (BOM)") : QStringLiteral("koi8-r");
    // The text as it is, written back: windows-1251 to windows-1251 changes nothing.
    tab()->ui->toCharsetCombo->setCurrentText(kPane);
    QTest::mouseClick(tab()->ui->recodeButtom, Qt::LeftButton);
    if (!chosenLineEnd.isEmpty()) {
        // Line-end actions are found by their data, the line-end string, not by their text.
        for (QAction *action : tab()->lineEndActions->actions()) {
            if (action->data().toString() == chosenLineEnd)
                action->trigger();
        }
    }

    // Saving back asks first; "No" leaves the file alone.
    m_dialogs->answerQuestion(false);
    // The first save is answered "no" and the file must stay byte for byte as it was.
    tab()->saveAction->trigger();
    QCOMPARE(m_dialogs->requestsOf(DialogRequest::Question).size(), 1);
    QCOMPARE(testsupport::readBytes(path), content);

    m_dialogs->answerQuestion(true);
    QVERIFY(tab()->saveAction->isEnabled());
    // The second save goes through Ctrl+S in the result pane, so the shortcut itself is tested;
    // focusOn makes the window active first.
    focusOn(tab()->ui->toTextEdit);
    QTest::keyClick(tab()->ui->toTextEdit, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_dialogs->requestsOf(DialogRequest::Question).size(), 2);
    QVERIFY(m_dialogs->requestsOf(DialogRequest::Question)
                .last()
                .text.startsWith(
                    QStringLiteral("Перезаписать файл %1 текстом из правого поля в кодировке %2").arg(path, charset)));
    QCOMPARE(testsupport::readBytes(path), saved);
    // The status is the saved message plus the row's line-end clause.
    QCOMPARE(this->status(), texts::kFileSaved.arg(path, charset) + status);
}

void TestRecodeTextTab::saveWithoutOpenedFile()
{
    tab()->ui->toTextEdit->setPlainText(QStringLiteral("текст"));
    // With no opened file, the save action is disabled.
    QVERIFY(!tab()->saveAction->isEnabled());
    // Calling the slot by name shows that it too refuses, without any dialog, and says why in the
    // status.
    QMetaObject::invokeMethod(tab(), "saveToOpenedFile", Qt::DirectConnection);
    QVERIFY(m_dialogs->requests.isEmpty());
    QCOMPARE(status(), QStringLiteral("Файл не открыт: сохраните текст через «Сохранить как …»"));
}

void TestRecodeTextTab::openButtonAndDrop_data()
{
    QTest::addColumn<bool>("drop");
    QTest::newRow("Открыть… (Ctrl+O)") << false;
    QTest::newRow("dropped on the source pane") << true;
}

void TestRecodeTextTab::openButtonAndDrop()
{
    QFETCH(bool, drop);
    const QString path = filePath(QStringLiteral("dropped.txt"));
    const QString text = QStringLiteral("Привет, мир! Это текст в кодировке UTF-8.\n");
    QVERIFY(testsupport::writeBytes(path, text.toUtf8()));
    // A last path is set so the Ctrl+O branch can check that the open dialog starts from it.
    AppGlobals::instance()->lastFilePath = filePath(QStringLiteral("earlier.txt"));
    if (drop) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QWidget *viewport = tab()->ui->fromTextEdit->viewport();
        // The drag must be accepted on enter; otherwise the drop event would never be delivered to
        // the pane.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dropEvent);
        QVERIFY(dropEvent.isAccepted());
    } else {
        m_dialogs->answerPath(path);
        focusOn(tab()->ui->fromTextEdit);
        // Ctrl+O in the source pane opens the file dialog, which is answered with the path queued
        // above.
        QTest::keyClick(tab()->ui->fromTextEdit, Qt::Key_O, Qt::ControlModifier);
        const QList<DialogRequest> asked = m_dialogs->requestsOf(DialogRequest::OpenFileName);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().directory, filePath(QStringLiteral("earlier.txt")));
    }
    // Opened, not pasted as an address.
    QCOMPARE(paneText(tab()->ui->fromTextEdit), text);
    // Both ways detect utf-8 and set the last path to the opened file.
    QCOMPARE(status(),
             texts::kFileOpened.arg(path, QStringLiteral("utf-8")) + QStringLiteral(" (определена автоматически)"));
    QCOMPARE(AppGlobals::instance()->lastFilePath, path);
}

void TestRecodeTextTab::formFitsAtTwiceTheScale()
{
    // At twice the scale a 1920 pixels wide screen is 960 logical pixels wide; the tab widget's
    // frame and the window's take a few of them.
    RecodeTextTab form;
    QVERIFY2(form.minimumSizeHint().width() <= 920, qPrintable(QString::number(form.minimumSizeHint().width())));
    form.resize(920, 400);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect button = form.ui->saveAsButton->geometry();
    QVERIFY(button.right() < form.width());
    QVERIFY(button.width() >= form.ui->saveAsButton->sizeHint().width());
}

void TestRecodeTextTab::keyboard_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("status");

    // With an empty source, Enter on either button gives the paste-text hint. That status proves
    // the key reached the button.
    QTest::newRow("Enter on Перекодировать") << "recodeButtom" << int(Qt::Key_Return) << 0 << texts::kPasteText;
    QTest::newRow("keypad Enter on Определить")
        << "detectButton" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << texts::kPasteText;
}

void TestRecodeTextTab::keyboard()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, status);

    // The button is looked up by its object name, as given in the row.
    QWidget *target = tab()->findChild<QPushButton *>(button);
    QVERIFY(target);
    focusOn(target);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(this->status(), status);
}

void TestRecodeTextTab::mnemonics()
{
    // Every button and label of the tab has its own letter to reach it with Alt.
    QStringList letters;
    QList<QWidget *> widgets;
    // Every button counts, but a label only when it has a buddy, since only then can its letter
    // move focus.
    for (QAbstractButton *button : tab()->findChildren<QAbstractButton *>())
        widgets << button;
    for (QLabel *label : tab()->findChildren<QLabel *>()) {
        if (label->buddy())
            widgets << label;
    }
    for (QWidget *widget : widgets) {
        const QString text = widget->property("text").toString();
        const QKeySequence mnemonic = QKeySequence::mnemonic(text);
        QVERIFY2(!mnemonic.isEmpty(), qPrintable(text));
        // Each mnemonic must be present and unused so far. The final count checks that there are
        // six such widgets.
        QVERIFY2(!letters.contains(mnemonic.toString()), qPrintable(text));
        letters << mnemonic.toString();
    }
    QCOMPARE(letters.size(), 6);
}

void TestRecodeTextTab::recodeFileFailure()
{
    const QString path = filePath(QStringLiteral("missing.txt"));
    // The expected error text comes from readTextFile on the same missing path.
    const QString error = readTextFile(path, QStringLiteral("utf-8")).errorString;
    QVERIFY(!error.isEmpty());
    tab()->ui->fromTextEdit->setPlainText(QStringLiteral("исходный текст"));
    tab()->ui->toTextEdit->setPlainText(QStringLiteral("результат"));
    tab()->ui->fromCharsetCombo->setCurrentText(QStringLiteral("koi8-r"));
    // A last path is set so that the test can check the failed open leaves it as it was.
    AppGlobals::instance()->lastFilePath = filePath(QStringLiteral("earlier.txt"));
    selectLastTab();

    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "recodeFile", Qt::DirectConnection, Q_ARG(QString, path),
                                      Q_ARG(QString, QStringLiteral("utf-8"))));

    const QString message = QStringLiteral("Не удалось открыть файл %1. Ошибка: %2").arg(path, error);
    QCOMPARE(m_window->ui->tabWidget->currentWidget(), static_cast<QWidget *>(tab()));
    QCOMPARE(status(), message);
    QCOMPARE(m_dialogs->requests.size(), 1);
    const DialogRequest box = m_dialogs->requests.first();
    QCOMPARE(box.kind, DialogRequest::Critical);
    QCOMPARE(box.text, message);
    // The error box is parented to the main window, not the tab, because the failure happens
    // before the tab gets the file.
    QCOMPARE(box.parent, static_cast<QWidget *>(m_window.get()));
    // A failed open leaves both panes and the from combo as they were.
    QCOMPARE(tab()->ui->fromTextEdit->toPlainText(), QStringLiteral("исходный текст"));
    QCOMPARE(tab()->ui->toTextEdit->toPlainText(), QStringLiteral("результат"));
    QCOMPARE(tab()->ui->fromCharsetCombo->currentText(), QStringLiteral("koi8-r"));
    QCOMPARE(AppGlobals::instance()->lastFilePath, filePath(QStringLiteral("earlier.txt")));
    QVERIFY(!QFileInfo::exists(path));
}

QTEST_MAIN(TestRecodeTextTab)
#include "tst_recodetexttab.moc"
