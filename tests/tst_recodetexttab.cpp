// The recode-text tab: the recode pipeline through the windows-1251 panes, the recode button,
// save-as in every charset of the menu, and the main window's opening of a file into the tab.

#include "app/mainwindow.h"
#include "tabs/recodetexttab.h"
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
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextCodec>
#include <QtTest>

#include <memory>

namespace {

// Every Russian letter but the capitals И and Ш: none of the five charsets encodes it with the
// byte 0x98, which windows-1251 leaves undefined, so each encoding can be shown in the panes.
const QString kPangram = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
                                        "ЁЖ В ТУМАНЕ: АБВГДЕЗЙКЛМНОПРСТУФХЦЧЩЪЫЬЭЮЯ 0123456789!");

const QString kPane = QStringLiteral("windows-1251");

// What the panes show for `text` written in `charset`.
QString shownAs(const QString &text, const QString &charset)
{
    return codecForCharset(kPane)->toUnicode(codecForCharset(charset)->fromUnicode(text));
}

// A pane's text as it holds it (toPlainText() would show no-break spaces as plain spaces).
QString paneText(const QPlainTextEdit *pane)
{
    QString text = pane->document()->toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    return text;
}

QString baseCharset(const QString &saveCharset)
{
    return saveCharset == QLatin1String("utf-8 (BOM)") ? QStringLiteral("utf-8") : saveCharset;
}

QByteArray savedBytes(const QString &text, const QString &saveCharset)
{
    QByteArray bytes = codecForCharset(baseCharset(saveCharset))->fromUnicode(text);
#ifdef Q_OS_WIN
    bytes.replace("\n", "\r\n");
#endif
    return saveCharset == QLatin1String("utf-8 (BOM)") ? QByteArray("\xEF\xBB\xBF") + bytes : bytes;
}

QAction *saveAction(RecodeTextTab *tab, const QString &charset)
{
    for (QAction *action : tab->saveAsMenu->actions()) {
        if (action->text() == charset)
            return action;
    }
    return nullptr;
}

}  // namespace

class TestRecodeTextTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recodeThroughPanes_data();
    void recodeThroughPanes();
    void sameCharsetKeepsReadableText_data();
    void sameCharsetKeepsReadableText();
    void utf8ShownAsWindows1251IsRepaired();
    void undefinedByte0x98();
    void charactersOutsideWindows1251AreLost();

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

private:
    // Saves through the menu item `charset`, answering the save dialog with `path` (empty: cancel).
    // Returns the save dialog's request.
    DialogRequest saveThroughMenu(const QString &charset, const QString &path);
    RecodeTextTab *tab() const { return m_window->recodeTextTab; }
    QString filePath(const QString &name) const { return m_dir->filePath(name); }
    QString status() const { return m_window->ui->statusBar->currentMessage(); }
    // The last tab, so that making the recode-text tab current can be seen once there are others.
    void selectLastTab() { m_window->ui->tabWidget->setCurrentIndex(m_window->ui->tabWidget->count() - 1); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<testsupport::ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_window;
};

void TestRecodeTextTab::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestRecodeTextTab::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    testsupport::prepareApp(filePath(QStringLiteral("velquin.log")));
    AppGlobals::instance()->lastFilePath.clear();
    m_dialogs = std::make_unique<testsupport::ScriptedDialogs>();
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
    const QString result = recodeDisplayedText(source, from, to);
    QCOMPARE(result, shownAs(kPangram, to));
    if (from == to)
        QCOMPARE(result, source);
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
    const QString readable = kPangram + QStringLiteral(" ИШ «цитата» — №1 €");
    QCOMPARE(recodeDisplayedText(readable, charset, charset), readable);
}

void TestRecodeTextTab::utf8ShownAsWindows1251IsRepaired()
{
    QCOMPARE(recodeDisplayedText(QStringLiteral("РџСЂРёРІРµС‚"), QStringLiteral("utf-8"), kPane),
             QStringLiteral("Привет"));
    QCOMPARE(recodeDisplayedText(QStringLiteral("Привет"), kPane, QStringLiteral("utf-8")),
             QStringLiteral("РџСЂРёРІРµС‚"));
}

void TestRecodeTextTab::undefinedByte0x98()
{
    // И is D0 98 in UTF-8; what the panes make of the byte 0x98 is the codec's own business.
    const QString undefined = codecForCharset(kPane)->toUnicode(QByteArray("\x98"));
    QCOMPARE(undefined.size(), 1);
    const QString result = recodeDisplayedText(QStringLiteral("И"), kPane, QStringLiteral("utf-8"));
    QCOMPARE(result, QString(QChar(0x0420)) + undefined);

    tab()->ui->toTextEdit->setPlainText(result);
    const QString path = filePath(QStringLiteral("0x98.txt"));
    saveThroughMenu(kPane, path);
    const QByteArray bytes = testsupport::readBytes(path);
    QCOMPARE(bytes, QByteArray("\xD0") + codecForCharset(kPane)->fromUnicode(undefined));
    // Only a codec that gives the byte a character of its own carries it through.
    QCOMPARE(bytes == QByteArray("\xD0\x98"), undefined != QChar(QChar::ReplacementCharacter));
}

void TestRecodeTextTab::charactersOutsideWindows1251AreLost()
{
    const QString cjk = QStringLiteral("漢字");
    const QString result = recodeDisplayedText(cjk, QStringLiteral("utf-8"), QStringLiteral("utf-8"));
    QVERIFY(!result.contains(QChar(0x6F22)));
    QVERIFY(!result.contains(QChar(0x5B57)));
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
    QCOMPARE(fromItems, globals->fromCharsets);
    QCOMPARE(toItems, globals->toCharsets);
    QCOMPARE(menuItems, globals->saveCharsets);
    QCOMPARE(tab()->ui->fromCharsetCombo->currentText(), kPane);
    QCOMPARE(tab()->ui->toCharsetCombo->currentText(), kPane);
    QCOMPARE(tab()->ui->saveAsButton->menu(), tab()->saveAsMenu);
    QCOMPARE(m_window->ui->tabWidget->indexOf(tab()), 0);
}

void TestRecodeTextTab::recodeButtonThroughTheForm()
{
    // In cp866 "а" is the byte 0xA0, which the pane shows as a no-break space.
    const QString source = shownAs(kPangram, QStringLiteral("cp866"));
    QVERIFY(source.contains(QChar(QChar::Nbsp)));
    tab()->ui->fromTextEdit->setPlainText(source);
    tab()->ui->fromCharsetCombo->setCurrentText(QStringLiteral("cp866"));
    tab()->ui->toCharsetCombo->setCurrentText(QStringLiteral("koi8-r"));

    QTest::mouseClick(tab()->ui->recodeButtom, Qt::LeftButton);

    QCOMPARE(paneText(tab()->ui->toTextEdit), shownAs(kPangram, QStringLiteral("koi8-r")));
    QCOMPARE(paneText(tab()->ui->fromTextEdit), source);
    QCOMPARE(tab()->ui->fromCharsetCombo->currentText(), QStringLiteral("cp866"));
    QCOMPARE(tab()->ui->toCharsetCombo->currentText(), QStringLiteral("koi8-r"));
    QCOMPARE(status(), QStringLiteral("Текст был переведён из cp866 в koi8-r"));

    // An empty source gives an empty result and the same message.
    tab()->ui->fromTextEdit->clear();
    m_window->ui->statusBar->clearMessage();
    QTest::mouseClick(tab()->ui->recodeButtom, Qt::LeftButton);
    QVERIFY(tab()->ui->toTextEdit->toPlainText().isEmpty());
    QCOMPARE(status(), QStringLiteral("Текст был переведён из cp866 в koi8-r"));
}

void TestRecodeTextTab::recodeThenSaveGivesTargetBytes_data()
{
    QTest::addColumn<QString>("target");
    for (const QString &charset : AppGlobals::instance()->toCharsets)
        QTest::newRow(qPrintable(charset)) << charset;
}

void TestRecodeTextTab::recodeThenSaveGivesTargetBytes()
{
    // Saving the result as windows-1251 writes the bytes the pane shows: the text in the target.
    QFETCH(QString, target);
    tab()->ui->fromTextEdit->setPlainText(kPangram);
    tab()->ui->toCharsetCombo->setCurrentText(target);
    QTest::mouseClick(tab()->ui->recodeButtom, Qt::LeftButton);

    const QString path = filePath(QStringLiteral("recoded.txt"));
    QCOMPARE(saveThroughMenu(kPane, path).kind, DialogRequest::SaveFileName);
    QByteArray expected = codecForCharset(target)->fromUnicode(kPangram);
#ifdef Q_OS_WIN
    expected.replace("\n", "\r\n");
#endif
    QCOMPARE(testsupport::readBytes(path), expected);
}

DialogRequest TestRecodeTextTab::saveThroughMenu(const QString &charset, const QString &path)
{
    QAction *action = saveAction(tab(), charset);
    if (!action)
        qFatal("The save-as menu has no item %s", qPrintable(charset));
    m_dialogs->requests.clear();
    m_dialogs->answerPath(path);
    action->trigger();
    const QList<DialogRequest> asked = m_dialogs->requestsOf(DialogRequest::SaveFileName);
    return asked.isEmpty() ? DialogRequest{DialogRequest::Warning, QString(), QString(), QString(), nullptr}
                           : asked.first();
}

void TestRecodeTextTab::saveAs_data()
{
    QTest::addColumn<QString>("charset");
    for (const QString &charset : AppGlobals::instance()->saveCharsets)
        QTest::newRow(qPrintable(charset)) << charset;
}

void TestRecodeTextTab::saveAs()
{
    QFETCH(QString, charset);
    const QString result = QStringLiteral("Результат: ЁЖИК и ШИШКА\nвторая строка\n");
    tab()->ui->fromTextEdit->setPlainText(QStringLiteral("источник не сохраняется"));
    tab()->ui->toTextEdit->setPlainText(result);
    const QString path = filePath(QStringLiteral("saved.txt"));

    const DialogRequest dialog = saveThroughMenu(charset, path);

    QCOMPARE(dialog.kind, DialogRequest::SaveFileName);
    QCOMPARE(dialog.parent, static_cast<QWidget *>(tab()));
    QCOMPARE(testsupport::readBytes(path), savedBytes(result, charset));
    QCOMPARE(status(), QStringLiteral("Сохранён файл %1 в кодировке %2").arg(path, charset));
    QVERIFY(AppGlobals::instance()->lastFilePath.isEmpty());
    QCOMPARE(tab()->ui->toTextEdit->toPlainText(), result);
}

void TestRecodeTextTab::saveCancelled()
{
    tab()->ui->toTextEdit->setPlainText(QStringLiteral("текст"));
    m_window->ui->statusBar->showMessage(QStringLiteral("прежнее сообщение"));
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QCOMPARE(saveThroughMenu(QStringLiteral("utf-8 (BOM)"), QString()).kind, DialogRequest::SaveFileName);

    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(status(), QStringLiteral("прежнее сообщение"));
}

void TestRecodeTextTab::saveFailed()
{
    const QString text = QStringLiteral("текст остаётся");
    tab()->ui->toTextEdit->setPlainText(text);
    const QString path = filePath(QStringLiteral("no-such-folder/saved.txt"));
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
    QVERIFY(!QFileInfo::exists(filePath(QStringLiteral("no-such-folder"))));
}

void TestRecodeTextTab::recodeFileOpensIntoTheTab()
{
    const QString path = filePath(QStringLiteral("dos.txt"));
    const QString content = QStringLiteral("Привет из DOS\nвторая строка");
    QVERIFY(testsupport::writeBytes(path, codecForCharset(QStringLiteral("cp866"))->fromUnicode(content)));

    // Before any file was opened, the save dialog proposes no name.
    const DialogRequest before = saveThroughMenu(QStringLiteral("utf-8"), QString());
    QCOMPARE(before.kind, DialogRequest::SaveFileName);
    QVERIFY(before.directory.isEmpty());

    tab()->ui->fromCharsetCombo->setCurrentText(QStringLiteral("koi8-r"));
    tab()->ui->toCharsetCombo->setCurrentText(QStringLiteral("ISO 8859-5"));
    tab()->ui->toTextEdit->setPlainText(QStringLiteral("прежний результат"));
    selectLastTab();

    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "recodeFile", Qt::DirectConnection, Q_ARG(QString, path),
                                      Q_ARG(QString, QStringLiteral("cp866"))));

    QCOMPARE(m_window->ui->tabWidget->currentWidget(), static_cast<QWidget *>(tab()));
    QCOMPARE(tab()->ui->fromCharsetCombo->currentText(), kPane);
    QCOMPARE(tab()->ui->fromTextEdit->toPlainText(), content);
    QCOMPARE(tab()->ui->toCharsetCombo->currentText(), QStringLiteral("ISO 8859-5"));
    // The result of the previous text is gone.
    QCOMPARE(tab()->ui->toTextEdit->toPlainText(), QString());
    QCOMPARE(AppGlobals::instance()->lastFilePath, path);
    QCOMPARE(status(), QStringLiteral("Открыт файл %1 в кодировке cp866").arg(path));

    // Now the save dialog proposes the opened file itself.
    const DialogRequest after = saveThroughMenu(QStringLiteral("utf-8"), QString());
    QCOMPARE(after.kind, DialogRequest::SaveFileName);
    QCOMPARE(after.directory, path);
}

void TestRecodeTextTab::recodeFileFailure()
{
    const QString path = filePath(QStringLiteral("missing.txt"));
    const QString error = readTextFile(path, QStringLiteral("utf-8")).errorString;
    QVERIFY(!error.isEmpty());
    tab()->ui->fromTextEdit->setPlainText(QStringLiteral("исходный текст"));
    tab()->ui->toTextEdit->setPlainText(QStringLiteral("результат"));
    tab()->ui->fromCharsetCombo->setCurrentText(QStringLiteral("koi8-r"));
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
    QCOMPARE(box.parent, static_cast<QWidget *>(m_window.get()));
    QCOMPARE(tab()->ui->fromTextEdit->toPlainText(), QStringLiteral("исходный текст"));
    QCOMPARE(tab()->ui->toTextEdit->toPlainText(), QStringLiteral("результат"));
    QCOMPARE(tab()->ui->fromCharsetCombo->currentText(), QStringLiteral("koi8-r"));
    QCOMPARE(AppGlobals::instance()->lastFilePath, filePath(QStringLiteral("earlier.txt")));
    QVERIFY(!QFileInfo::exists(path));
}

QTEST_MAIN(TestRecodeTextTab)
#include "tst_recodetexttab.moc"
