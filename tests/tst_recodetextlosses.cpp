// The recode-text tab says what a recode had to replace, and asks before it saves a text that
// the chosen charset can't hold.

#include "testsupport/scripteddialogs.h"
#include "testsupport/testsupport.h"

#include "tabs/recodetexttab.h"
#include "text/appglobals.h"
#include "ui_recodetexttab.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using testsupport::ScriptedDialogs;

// Each test builds its own RecodeTextTab next to a ScriptedDialogs and appends every statusUpdated
// message to a list. A test can then check the exact messages and which dialogs the tab asked for.
class TestRecodeTextLosses : public QObject
{
    Q_OBJECT

private slots:
    // prepareApp runs once, before any row of either test.
    void initTestCase() { testsupport::prepareApp(); }
    void recodeReportsReplacements_data();
    void recodeReportsReplacements();
    void saveAsAsksBeforeALossyWrite_data();
    void saveAsAsksBeforeALossyWrite();
};

void TestRecodeTextLosses::recodeReportsReplacements_data()
{
    QTest::addColumn<QString>("source");  // what the left pane holds
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("status");

    const QString done = QStringLiteral("Текст перекодирован из %1 в %2");
    QTest::newRow("exact") << QStringLiteral("Привет") << "windows-1251"
                           << "koi8-r" << done.arg("windows-1251", "koi8-r");
    // Read in koi8-r, the panes' bytes become text; the emoji is no byte of them and stays.
    QTest::newRow("pasted emoji the view can't carry") << QStringLiteral("да\nок 😀") << "koi8-r"
                                                       << "koi8-r"
                                                       << done.arg("koi8-r", "koi8-r") +
            QStringLiteral("; оставлены как есть символов, которых нет в кодировке windows-1251: 1, "
                           "первый — «😀» (U+1F600) в строке 2, столбце 4");
    QTest::newRow("target lacks №") << QStringLiteral("№ 5") << "windows-1251"
                                    << "koi8-r"
                                    << done.arg("windows-1251", "koi8-r") +
            QStringLiteral(", но с потерями: символов, которых нет в кодировке koi8-r: "
                           "1, первый — «№» (U+2116) в строке 1, столбце 1");
    // "Привет" in windows-1251 bytes is no UTF-8.
    QTest::newRow("source bytes aren't utf-8") << QStringLiteral("ab Привет") << "utf-8"
                                               << "utf-8"
                                               << done.arg("utf-8", "utf-8") +
            QStringLiteral(", но с потерями: байтов, недопустимых в "
                           "кодировке utf-8: 6, первый — 0xCF в строке 1, "
                           "столбце 4");
}

void TestRecodeTextLosses::recodeReportsReplacements()
{
    QFETCH(QString, source);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, status);

    // The dialogs object is created before the tab, so that any dialog the recode might open is
    // recorded instead of shown.
    ScriptedDialogs dialogs;
    RecodeTextTab tab;
    QStringList statuses;
    connect(&tab, &RecodeTextTab::statusUpdated, this, [&](const QString &s) { statuses.append(s); });
    tab.ui->fromCharsetCombo->setCurrentText(from);
    tab.ui->toCharsetCombo->setCurrentText(to);
    // setFromText fills the source pane directly; the combos were set first, so the click recodes
    // with this row's charsets.
    tab.setFromText(source);
    tab.ui->recodeButtom->click();
    // Comparing the whole list proves that one click emits exactly one status message.
    QCOMPARE(statuses, QStringList{status});
    // A recode reports its losses only in the status; it never opens a dialog, whatever it lost.
    QVERIFY(dialogs.requests.isEmpty());
}

void TestRecodeTextLosses::saveAsAsksBeforeALossyWrite_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QByteArray>("written");  // empty: no file

    // windows-1251 has all three characters, so nothing is asked and the file holds their
    // windows-1251 bytes around " 5 ". In koi8-r both № and € are missing, so "yes" writes each of
    // them as "?".
    QTest::newRow("charset holds the text") << "windows-1251" << false << false << QByteArray("\xb9 5 \x88");
    QTest::newRow("lossy, answered no") << "koi8-r" << true << false << QByteArray();
    QTest::newRow("lossy, answered yes") << "koi8-r" << true << true << QByteArray("? 5 ?");
}

void TestRecodeTextLosses::saveAsAsksBeforeALossyWrite()
{
    QFETCH(QString, charset);
    QFETCH(bool, asked);
    QFETCH(bool, yes);
    QFETCH(QByteArray, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("saved.txt"));
    ScriptedDialogs dialogs;
    // Both answers are queued before the save is triggered, because the tab asks for them during
    // trigger().
    dialogs.answerQuestion(yes);
    dialogs.answerPath(path);
    RecodeTextTab tab;
    QStringList statuses;
    connect(&tab, &RecodeTextTab::statusUpdated, this, [&](const QString &s) { statuses.append(s); });
    // The result pane is filled by hand, without a recode, so the save checks the pane's text
    // itself.
    tab.ui->toTextEdit->setPlainText(QStringLiteral("№ 5 €"));

    QAction *action = nullptr;
    // The save-as menu holds one action per charset; it is found by its visible text.
    for (QAction *candidate : tab.saveAsMenu->actions()) {
        if (candidate->text() == charset)
            action = candidate;
    }
    QVERIFY(action);
    action->trigger();

    const QList<DialogRequest> questions = dialogs.requestsOf(DialogRequest::Question);
    // The question appears only when the charset lacks a character of the text.
    QCOMPARE(questions.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(questions.first().text,
                 QStringLiteral("Текст нельзя сохранить в кодировке koi8-r без потерь: символов, которых нет в "
                                "кодировке koi8-r: 2, первый — «№» (U+2116) в строке 1, столбце 1.\nЭти символы будут "
                                "записаны как «?». Всё равно сохранить?"));
    }
    // A file is written when there was no question, or when the answer was yes. So the
    // windows-1251 row and "lossy, answered yes" save, and "lossy, answered no" never opens the
    // save dialog.
    const bool saved = !asked || yes;
    QCOMPARE(dialogs.requestsOf(DialogRequest::SaveFileName).size(), saved ? 1 : 0);
    QCOMPARE(QFile::exists(path), saved);
    if (saved) {
        QCOMPARE(testsupport::readBytes(path), written);
        QCOMPARE(statuses.last(), QStringLiteral("Сохранён файл %1 в кодировке %2").arg(path, charset));
    } else {
        // The refusal status gives the number of missing characters, here the same 2 as in the
        // question.
        QCOMPARE(statuses.last(), QStringLiteral("Текст не сохранён: в кодировке koi8-r нет символов: 2"));
    }
}

QTEST_MAIN(TestRecodeTextLosses)
#include "tst_recodetextlosses.moc"
