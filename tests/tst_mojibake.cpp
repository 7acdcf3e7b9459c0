// Finding what turns garbled text (mojibake) back into Cyrillic text: the search service, and the
// "Определить" button of the recode-text tab.

#include "app/settingable.h"
#include "tabs/recodetexttab.h"
#include "testsupport/expectedtexts.h"
#include "testsupport/testsupport.h"
#include "text/charsetcodec.h"
#include "text/mojibake.h"
#include "ui_recodetexttab.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextCodec>
#include <QtTest>

namespace texts = testsupport::texts;

namespace {

const QString kPane = QStringLiteral("windows-1251");
const QString kText = QStringLiteral("Привет! Съешь же ещё этих мягких французских булок, да выпей чаю.");
// Holds letters whose UTF-8 has a byte that windows-1252 leaves undefined: с я А Н. (The filling
// judges by the neighbouring letters, so the rare э mostly comes back as с or я.)
const QString kText2 = QStringLiteral("Наша страна Россия лежит в Азии и Европе; знаю с детства, как звучит она.");
// Small letters without ё, щ, ы and ю: windows-1251 bytes of these read as koi8-r, cp866 or
// ISO 8859-5 give characters that windows-1251 has, so the panes can show the garbled text whole.
const QString kLower =
    QStringLiteral("эта фраза сделана из тех букв, что не пропадут при чтении, и она легко читается");

// The text in `stored` read as `read`, as the panes show it: one wrong reading.
QString misread(const QString &text, const QString &stored, const QString &read)
{
    const QString wrong = codecForCharset(read)->toUnicode(codecForCharset(stored)->fromUnicode(text));
    return codecForCharset(kPane)->toUnicode(codecForCharset(kPane)->fromUnicode(wrong));
}

// What a Western viewer shows for the text's bytes in `stored`.
QString seenThrough(const QString &text, const QString &stored, const char *view)
{
    return QTextCodec::codecForName(view)->toUnicode(codecForCharset(stored)->fromUnicode(text));
}

}  // namespace

class TestMojibake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::prepareApp(); }

    void repairs_data();
    void repairs();
    void leavesReadableTextAlone_data();
    void leavesReadableTextAlone();
    void detectButton_data();
    void detectButton();
    void latinTextIsLeftAlone_data();
    void latinTextIsLeftAlone();
};

void TestMojibake::repairs_data()
{
    QTest::addColumn<QString>("garbled");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("steps");  // from, to, from, to, ...
    QTest::addColumn<QString>("text");

    // One step: a text in one charset read as windows-1251, or windows-1251 read as another.
    for (const char *stored : {"utf-8", "koi8-r", "cp866", "ISO 8859-5"}) {
        QTest::addRow("%s read as windows-1251", stored)
            << misread(kText, stored, kPane) << QString() << QStringList{stored, kPane} << kText;
    }
    for (const char *read : {"koi8-r", "cp866", "ISO 8859-5"}) {
        QTest::addRow("windows-1251 read as %s", read)
            << misread(kLower, kPane, read) << QString() << QStringList{kPane, read} << kLower;
    }
    // Two steps: UTF-8 read as windows-1251, saved as UTF-8 and read as windows-1251 again.
    const QString once = misread(kText, "utf-8", kPane);
    QTest::newRow("utf-8 twice") << misread(once, "utf-8", kPane) << QString()
                                 << QStringList{"utf-8", kPane, "utf-8", kPane} << kText;
    // KOI8-R read as windows-1251, and that saved as UTF-8 and read as windows-1251.
    QTest::newRow("koi8-r then utf-8") << misread(misread(kText, "koi8-r", kPane), "utf-8", kPane) << QString()
                                       << QStringList{"utf-8", kPane, "koi8-r", kPane} << kText;
    // Bytes seen through a Western viewer.
    QTest::newRow("windows-1251 seen as Latin-1")
        << seenThrough(kText, kPane, "ISO-8859-1") << "ISO 8859-1" << QStringList{kPane, kPane} << kText;
    QTest::newRow("Привет in Latin-1") << QStringLiteral("Ïðèâåò") << "ISO 8859-1" << QStringList{kPane, kPane}
                                       << QStringLiteral("Привет");
    QTest::newRow("Привет in windows-1252")
        << QStringLiteral("ÐŸÑ€Ð¸Ð²ÐµÑ‚") << "windows-1252" << QStringList{"utf-8", kPane} << QStringLiteral("Привет");
    QTest::newRow("utf-8 seen as windows-1252")
        << seenThrough(kText, "utf-8", "windows-1252") << "windows-1252" << QStringList{"utf-8", kPane} << kText;
    // Copied from a page that showed UTF-8 as windows-1252: the bytes that windows-1252 leaves
    // undefined were invisible and didn't come along (the second bytes of с, э, я, А, Н).
    QString dropped = seenThrough(kText2, "utf-8", "windows-1252");
    dropped.remove(QRegularExpression(QStringLiteral("[\\x{0081}\\x{008D}\\x{008F}\\x{0090}\\x{009D}]")));
    QTest::newRow("utf-8 seen as windows-1252, undefined bytes dropped")
        << dropped << "windows-1252" << QStringList{"utf-8", kPane} << kText2;
    QTest::newRow("koi8-r seen as Latin-1")
        << seenThrough(kText, "koi8-r", "ISO-8859-1") << "ISO 8859-1" << QStringList{"koi8-r", kPane} << kText;
}

void TestMojibake::repairs()
{
    QFETCH(QString, garbled);
    QFETCH(QString, view);
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QVERIFY(!garbled.contains(QLatin1Char('?')));  // nothing was lost on the way
    const MojibakeRepair repair = findMojibakeRepair(garbled);
    QVERIFY(repair.found);
    QCOMPARE(repair.text, text);
    QCOMPARE(repair.view, view);
    QStringList found;
    for (const CharsetRecode &step : repair.recodes)
        found << step.from << step.to;
    QCOMPARE(found, steps);
    QVERIFY(repair.gain > 0);
    QCOMPARE(applyMojibakeRepair(garbled, repair.view, repair.recodes), text);
}

void TestMojibake::leavesReadableTextAlone_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("Russian") << kText;
    QTest::newRow("English") << QStringLiteral("Nothing to repair here, just English words.");
    QTest::newRow("empty") << QString();
    // Latin-1 letters that are the text itself, not bytes of Cyrillic.
    QTest::newRow("French") << QStringLiteral("Déjà vu, façade, crème brûlée.");
}

void TestMojibake::leavesReadableTextAlone()
{
    QFETCH(QString, text);
    const MojibakeRepair repair = findMojibakeRepair(text);
    QVERIFY2(!repair.found, qPrintable(repair.text));
}

void TestMojibake::detectButton_data()
{
    QTest::addColumn<QString>("garbled");
    QTest::addColumn<QString>("from");  // the combos afterwards; empty: blank
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("result");
    QTest::newRow("one step") << misread(kText, "koi8-r", kPane) << "koi8-r" << kPane
                              << "Определено: текст в koi8-r был прочитан как windows-1251" << kText;
    // Read as koi8-r, windows-1251 text shows ё « » — № as box drawing that windows-1251 lacks.
    const QString marks = QStringLiteral("Ёлка «ёжик» — №5, ещё раз: «ёлочка» — это ёлка, а не ель.");
    QTest::newRow("windows-1251 read as koi8-r, marks kept")
        << codecForCharset("koi8-r")->toUnicode(codecForCharset(kPane)->fromUnicode(marks)) << kPane << "koi8-r"
        << "Определено: текст в windows-1251 был прочитан как koi8-r" << marks;
    // Two steps and a Western view can't be shown by one pair: the combos go blank.
    QTest::newRow("two steps") << misread(misread(kText, "utf-8", kPane), "utf-8", kPane) << ""
                               << ""
                               << "Определено: текст перекодирован неверно дважды; исправлено перекодировкой из utf-8 "
                                  "в windows-1251, затем из utf-8 в windows-1251"
                               << kText;
    QTest::newRow("Latin-1 view") << QStringLiteral("Ïðèâåò, êàê äåëà? Âñ¸ õîðîøî.") << ""
                                  << ""
                                  << "Определено: текст в windows-1251 был прочитан как ISO 8859-1"
                                  << QStringLiteral("Привет, как дела? Всё хорошо.");
    // Emoji and the like in the repaired text stay.
    QTest::newRow("utf-8 with emoji") << misread(kText + QStringLiteral(" 😀"), "utf-8", kPane) << "utf-8" << kPane
                                      << "Определено: текст в utf-8 был прочитан как windows-1251"
                                      << kText + QStringLiteral(" 😀");
    QTest::newRow("correct text") << kText << "cp866"
                                  << "cp866" << texts::kReadsRight << "прежний результат";
    QTest::newRow("nothing found") << QStringLiteral("╫╫╫ ┼┼┼ ▒▒▒") << "cp866"
                                   << "cp866"
                                   << "Не найдено перекодировки, после которой текст читался бы лучше"
                                   << "прежний результат";
    QTest::newRow("empty") << QString() << "cp866"
                           << "cp866" << texts::kPasteText << "прежний результат";
}

void TestMojibake::detectButton()
{
    QFETCH(QString, garbled);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, status);
    QFETCH(QString, result);
    RecodeTextTab tab;
    auto *source = testsupport::formWidget<QPlainTextEdit>(tab, "fromTextEdit");
    auto *target = testsupport::formWidget<QPlainTextEdit>(tab, "toTextEdit");
    auto *fromCombo = testsupport::formWidget<QComboBox>(tab, "fromCharsetCombo");
    auto *toCombo = testsupport::formWidget<QComboBox>(tab, "toCharsetCombo");
    auto *button = testsupport::formWidget<QPushButton>(tab, "detectButton");
    QCOMPARE(button->text(), QStringLiteral("Опре&делить"));
    fromCombo->setCurrentText(QStringLiteral("cp866"));
    toCombo->setCurrentText(QStringLiteral("cp866"));
    target->setPlainText(QStringLiteral("прежний результат"));
    source->setPlainText(garbled);
    QSignalSpy statuses(&tab, &RecodeTextTab::statusUpdated);

    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses.first().first().toString(), status);
    QCOMPARE(target->document()->toRawText(), result);
    QCOMPARE(source->document()->toRawText(), garbled);
    QCOMPARE(fromCombo->currentText(), from);
    QCOMPARE(toCombo->currentText(), to);
    if (result == QStringLiteral("прежний результат"))
        return;
    // "Перекодировать" repeats what was found, never another conversion.
    target->clear();
    QTest::mouseClick(testsupport::formWidget<QPushButton>(tab, "recodeButtom"), Qt::LeftButton);
    QCOMPARE(target->document()->toRawText(), result);
    if (!from.isEmpty())
        return;
    QCOMPARE(statuses.last().first().toString(), QStringLiteral("Текст перекодирован найденным исправлением"));
    // Blank combos are not saved: the settings keep the charsets chosen before.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        SettingsFile settings(dir.filePath(QStringLiteral("velquin.ini")));
        tab.saveSettings(&settings);
    }
    const QSettings saved(dir.filePath(QStringLiteral("velquin.ini")), QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("recodetext/charsetFrom")).toString(), QStringLiteral("cp866"));
    QCOMPARE(saved.value(QStringLiteral("recodetext/charsetTo")).toString(), QStringLiteral("cp866"));
    // Choosing a charset by hand leaves the repair; the other combo shows what it showed before.
    fromCombo->setCurrentText(QStringLiteral("koi8-r"));
    QCOMPARE(toCombo->currentText(), QStringLiteral("cp866"));
    QTest::mouseClick(testsupport::formWidget<QPushButton>(tab, "recodeButtom"), Qt::LeftButton);
    QVERIFY(statuses.last().first().toString().startsWith(texts::kTextRecoded.arg("koi8-r", "cp866")));
}

void TestMojibake::latinTextIsLeftAlone_data()
{
    // Negative cases of a public mojibake fixer's tests (python-ftfy): text that only looks odd.
    QTest::addColumn<QString>("text");
    QTest::newRow("Portuguese capitals") << QStringLiteral("Ôôô VIDA MINHA");
    QTest::newRow("question") << QStringLiteral("ESSE CARA AI QUEM É¿");
    QTest::newRow("Italian è") << QStringLiteral("Con il corpo e lo spirito ammaccato, è come se nel cuore");
    QTest::newRow("price") << QStringLiteral("Offering 5×£35 pin ups");
    QTest::newRow("accented capitals") << QStringLiteral("MÄ£ÄM ÌÑÌ Q £ÄGÌ GÄLÄW ÑÍCH SÖÄ£ ÑÝÄ $ÚÄMÌ Q £ÄGÌ");
    QTest::newRow("Greek") << QStringLiteral("Η ¨ανατροφή¨ δυστυχώς από τους προπονητές");
    QTest::newRow("box drawing") << QStringLiteral("├┤a┼┐a┼┐a┼┐a┼┐a");
}

void TestMojibake::latinTextIsLeftAlone()
{
    QFETCH(QString, text);
    const MojibakeRepair repair = findMojibakeRepair(text);
    QVERIFY2(!repair.found, qPrintable(repair.text));
}

QTEST_MAIN(TestMojibake)
#include "tst_mojibake.moc"
