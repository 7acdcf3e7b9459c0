// Files that name their own charset: where such a name is found, which names mean which charset,
// how one is rewritten, the recode batch that keeps every declaration true or leaves the file, and
// the batch taking a declaration's word where the text is too short to judge.

#include "testsupport/expectedtexts.h"
#include "testsupport/recodetabfixture.h"
#include "testsupport/testsupport.h"

#include "tabs/recodefilestab.h"
#include "text/charsetdeclaration.h"
#include "ui_recodefilestab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStringListModel>
#include <QTest>
#include <QTextCodec>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using testsupport::encoded;
using testsupport::FileState;

// Combo text for automatic detection; a test that passes it as the source charset makes the tab
// judge the charset from the file's content.
const QString kAuto = QStringLiteral("Определить автоматически");
const QString kAllDone = QStringLiteral("Все файлы успешно перекодированы!");
// Status line expected after a batch in which the file is refused; a batch that recodes or leaves
// its file unchanged ends with kAllDone instead.
const QString kSomeFailed = testsupport::texts::recodeSomeFailed(1, 1);
// Enough Russian prose for the content check to be confident on its own, unlike the six-letter
// title in batchTakesDeclarationForShortText.
const QString kProse = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
                                      "Широкая электрификация южных губерний даст мощный толчок подъёму "
                                      "сельского хозяйства.\n");
// Prefix bytes called the mark here; declarationsFound expects an XML declaration to be found
// right after it, and it skips the koi8-r re-encoding check for any bytes that start with it.
const QByteArray kMark("\xEF\xBB\xBF");

// Changes only the modification time; UTIME_OMIT leaves the access time as it is. It sets a fixed
// past second with nonzero nanoseconds, so a recode that rewrote the timestamp would show up in a
// comparison of modifiedNsecs. The path is encoded with QFile::encodeName. AT_FDCWD resolves
// relative paths against the current directory, and flag 0 follows symlinks. Returns true only
// when utimensat succeeds.
bool ageFile(const QString &path)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = 1300000000;
    times[1].tv_nsec = 123456789;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Reduces the declarations to their names in the order found, so one QCOMPARE against a
// QStringList checks both the count and the order.
QStringList namesOf(const QVector<CharsetDeclaration> &declarations)
{
    QStringList names;
    for (const CharsetDeclaration &declaration : declarations)
        names.append(declaration.name);
    return names;
}

}  // namespace

// QTest runs each private slot. For a data-driven slot it runs once per row, and init and cleanup
// run around every row, so each row starts with a fresh recode tab from the fixture.
class TestCharsetDeclaration : public QObject, protected testsupport::RecodeTabFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void declarationsFound_data();
    void declarationsFound();
    void declaredNamesMapped_data();
    void declaredNamesMapped();
    void declarationsRewritten_data();
    void declarationsRewritten();
    void batchKeepsDeclarationsTrue_data();
    void batchKeepsDeclarationsTrue();
    void batchTakesDeclarationForShortText_data();
    void batchTakesDeclarationForShortText();
};

// A new tab per row stops checkbox and combo settings from one row reaching the next.
// batchKeepsDeclarationsTrue relies on this when it asserts that the fix box starts unchecked.
void TestCharsetDeclaration::init()
{
    setUpRecodeTab();
}

void TestCharsetDeclaration::cleanup()
{
    tearDownRecodeTab();
}

void TestCharsetDeclaration::declarationsFound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<qint64>>("lines");

    using Lines = QList<qint64>;
    QTest::newRow("meta charset") << QByteArray("<html>\n<head><meta charset=\"windows-1251\"></head>")
                                  << QStringList{"windows-1251"} << Lines{2};
    QTest::newRow("META in capitals, unquoted")
        << QByteArray("<META CHARSET=KOI8-R>") << QStringList{"KOI8-R"} << Lines{1};
    QTest::newRow("http-equiv") << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=cp866\">")
                                << QStringList{"cp866"} << Lines{1};
    QTest::newRow("http-equiv after content, single quotes, self-closed")
        << QByteArray("<meta content='text/html;charset=utf-8' http-equiv='content-type'/>") << QStringList{"utf-8"}
        << Lines{1};
    // Only a charset attribute, or the content of an http-equiv meta, counts. Here charset= sits
    // inside a description's content, so nothing is found.
    QTest::newRow("meta with charset in another attribute")
        << QByteArray("<meta name=\"description\" content=\"charset=koi8-r\">") << QStringList() << Lines();
    // The tag name must be exactly meta. A longer word that only starts with those letters gives
    // no declaration.
    QTest::newRow("a word that only begins like meta")
        << QByteArray("<metadata charset=\"koi8-r\">") << QStringList() << Lines();
    QTest::newRow("xml declaration") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root/>")
                                     << QStringList{"windows-1251"} << Lines{1};
    QTest::newRow("xml declaration after the mark")
        << kMark + "<?xml version='1.0' encoding='KOI8-R' standalone='yes'?>" << QStringList{"KOI8-R"} << Lines{1};
    // An XML declaration counts only at the very start of the bytes, or right after the mark. One
    // leading newline is enough to rule it out.
    QTest::newRow("xml declaration not at the start")
        << QByteArray("\n<?xml version=\"1.0\" encoding=\"koi8-r\"?>") << QStringList() << Lines();
    QTest::newRow("css @charset") << QByteArray("@charset \"koi8-r\";\nbody { color: red }\n") << QStringList{"koi8-r"}
                                  << Lines{1};
    // Same rule for CSS: @charset counts only at the start, not after a rule.
    QTest::newRow("css @charset not at the start")
        << QByteArray("body {}\n@charset \"koi8-r\";\n") << QStringList() << Lines();
    QTest::newRow("emacs coding line") << QByteArray("# -*- coding: cp1251 -*-\nprint(1)\n") << QStringList{"cp1251"}
                                       << Lines{1};
    // The emacs form may also carry a mode. It is found on the second line after a shebang.
    QTest::newRow("emacs with a mode, second line")
        << QByteArray("#!/bin/sh\n;; -*- mode: lisp; coding: koi8-r -*-\n") << QStringList{"koi8-r"} << Lines{2};
    QTest::newRow("python coding= on the second line")
        << QByteArray("#!/usr/bin/python\n# coding=utf-8\n") << QStringList{"utf-8"} << Lines{2};
    QTest::newRow("python coding on the third line")
        << QByteArray("\n\n# coding: cp1251\n") << QStringList() << Lines();
    QTest::newRow("vim modeline in the last lines")
        << QByteArray("a\nb\nc\nd\ne\nf\ng\n/* vim: set fileencoding=cp866 : */\n") << QStringList{"cp866"} << Lines{8};
    QTest::newRow("vim fenc= right after vim:")
        << QByteArray("// vim:fenc=koi8-r\n") << QStringList{"koi8-r"} << Lines{1};
    // One line that matches both the vim and the Python forms is reported once, not twice.
    QTest::newRow("a vim line that is a python line too, once")
        << QByteArray("# vim: set fileencoding=utf-8 :\n") << QStringList{"utf-8"} << Lines{1};
    // A bare "coding:" in ordinary prose is not taken as a declaration.
    QTest::newRow("prose that says coding")
        << QByteArray("The coding: utf-8 of this text is explained below.\n") << QStringList() << Lines();
    // Two declarations of different kinds in one file are both reported, in position order, each
    // with its own line (1 and 3).
    QTest::newRow("xml and meta in one file")
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<html><head>\n"
                      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\" />")
        << QStringList{"windows-1251", "windows-1251"} << Lines{1, 3};
    // An unterminated tag yields no declaration at all, not a partial name.
    QTest::newRow("a tag that never ends") << QByteArray("<meta charset=\"koi8-r") << QStringList() << Lines();
}

// Checks the names first. The loop runs over found.size(), which equals the expected count once
// that QCOMPARE passes, so lines.at(i) and names.at(i) stay in range.
void TestCharsetDeclaration::declarationsFound()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    QFETCH(QList<qint64>, lines);

    const QVector<CharsetDeclaration> found = findCharsetDeclarations(bytes);
    QCOMPARE(namesOf(found), names);
    for (int i = 0; i < found.size(); ++i) {
        QCOMPARE(found.at(i).line, lines.at(i));
        // The offsets point at the name in the bytes.
        QCOMPARE(QString::fromLatin1(bytes.mid(int(found.at(i).offset), int(found.at(i).length))), names.at(i));
    }
    // In any charset of the catalogue the declarations are found alike: they are ASCII.
    if (!bytes.startsWith(kMark)) {
        // Each byte is widened through Latin-1, non-ASCII Cyrillic is appended and the whole is
        // encoded in koi8-r. The ASCII declaration bytes come through unchanged, so the same names
        // must be found among foreign bytes. Rows with the mark are skipped because their
        // non-ASCII prefix would not survive this round trip.
        const QString text = QString::fromLatin1(bytes) + QStringLiteral("\nПривет\n");
        QCOMPARE(namesOf(findCharsetDeclarations(encoded(text, QStringLiteral("koi8-r")))), names);
    }
}

// Maps spellings found in files to the catalogue's own charset labels. An empty QString means the
// name is outside the catalogue.
void TestCharsetDeclaration::declaredNamesMapped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("charset");

    QTest::newRow("cp1251") << "cp1251"
                            << "windows-1251";
    QTest::newRow("X-CP1251") << "X-CP1251"
                              << "windows-1251";
    QTest::newRow("koi8_r") << "koi8_r"
                            << "koi8-r";
    QTest::newRow("csKOI8R") << "csKOI8R"
                             << "koi8-r";
    QTest::newRow("IBM866") << "IBM866"
                            << "cp866";
    QTest::newRow("866") << "866"
                         << "cp866";
    QTest::newRow("ISO_8859-5") << "ISO_8859-5"
                                << "ISO 8859-5";
    QTest::newRow("cyrillic") << "cyrillic"
                              << "ISO 8859-5";
    QTest::newRow("UTF8") << "UTF8"
                          << "utf-8";
    QTest::newRow("utf-8-sig") << "utf-8-sig"
                               << "utf-8";
    // A related charset is not folded into koi8-r: koi8-u maps to nothing.
    QTest::newRow("koi8-u is not koi8-r") << "koi8-u" << QString();
    QTest::newRow("latin1") << "latin1" << QString();
    QTest::newRow("x-mac-cyrillic") << "x-mac-cyrillic" << QString();
}

void TestCharsetDeclaration::declaredNamesMapped()
{
    QFETCH(QString, name);
    QFETCH(QString, charset);
    // The result is compared exactly, empty string included for unknown names.
    QCOMPARE(catalogueCharsetOfDeclaredName(name), charset);
}

// Columns: the original bytes, the target catalogue charset and the exact bytes expected after
// rewriting.
void TestCharsetDeclaration::declarationsRewritten_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("rewritten");

    QTest::newRow("meta to utf-8") << QByteArray("<meta charset=\"windows-1251\">") << "utf-8"
                                   << QByteArray("<meta charset=\"utf-8\">");
    // The new name follows the old one's case. KOI8-R in capitals becomes WINDOWS-1251, and the
    // rest of the tag is left untouched.
    QTest::newRow("http-equiv in capitals to windows-1251")
        << QByteArray("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=KOI8-R\">") << "windows-1251"
        << QByteArray("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=WINDOWS-1251\">");
    // The written name can differ from the catalogue label. cp866 is written as ibm866 here, and
    // "ISO 8859-5" as iso-8859-5 in the next row.
    QTest::newRow("xml to cp866") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>") << "cp866"
                                  << QByteArray("<?xml version=\"1.0\" encoding=\"ibm866\"?>");
    QTest::newRow("css to ISO 8859-5") << QByteArray("@charset \"koi8-r\";") << "ISO 8859-5"
                                       << QByteArray("@charset \"iso-8859-5\";");
    // An emacs line-end suffix such as -dos is kept after the new name.
    QTest::newRow("emacs keeps its line-end suffix")
        << QByteArray("# -*- coding: cp1251-dos -*-\n") << "utf-8" << QByteArray("# -*- coding: utf-8-dos -*-\n");
    // In a Python coding line, windows-1251 is written as cp1251.
    QTest::newRow("python coding to windows-1251")
        << QByteArray("#!/usr/bin/python\n# coding=utf-8\n") << "windows-1251"
        << QByteArray("#!/usr/bin/python\n# coding=cp1251\n");
    // The "utf-8 (BOM)" target is declared as plain utf-8. An unquoted value stays unquoted.
    QTest::newRow("utf-8 (BOM) is declared utf-8")
        << QByteArray("<meta charset=koi8-r>") << "utf-8 (BOM)" << QByteArray("<meta charset=utf-8>");
    // The new name is longer than the old one, so the second rewrite's offset must allow for the
    // bytes the first one added; the expected output checks this.
    QTest::newRow("two in one file, lengths differ")
        << QByteArray("<?xml version=\"1.0\" encoding=\"koi8-r\"?><meta charset=\"koi8-r\"><p/>") << "windows-1251"
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?><meta charset=\"windows-1251\"><p/>");
}

// Every declaration in these rows names another charset, so all must count as false before the
// rewrite. Afterwards the result is searched again and none may be false.
void TestCharsetDeclaration::declarationsRewritten()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, charset);
    QFETCH(QByteArray, rewritten);

    const QVector<CharsetDeclaration> found = findCharsetDeclarations(bytes);
    QVERIFY(!found.isEmpty());
    // falseDeclarations keeps those untrue of charset. Comparing its size to found.size() asserts
    // that all were false.
    QCOMPARE(falseDeclarations(found, charset).size(), found.size());
    const QByteArray result = rewriteCharsetDeclarations(bytes, found, charset);
    QCOMPARE(result, rewritten);
    // What was written is true of the charset now.
    QVERIFY(falseDeclarations(findCharsetDeclarations(result), charset).isEmpty());
}

void TestCharsetDeclaration::batchKeepsDeclarationsTrue_data()
{
    // An empty newHead marks a refusal. In that case logEnd holds the refusal's reason instead of
    // a suffix.
    QTest::addColumn<QString>("head");  // the file's first line(s), before the prose
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("fix");
    QTest::addColumn<QString>("newHead");  // the head afterwards; empty: the file is refused
    QTest::addColumn<QString>("logEnd");  // what the log line adds, or the refusal's reason

    // %1 takes the short form of the declaration with its line, and %2 takes the target charset.
    const QString refusal = QStringLiteral("в файле объявлена другая кодировка (%1), а после перекодировки в %2 "
                                           "объявление стало бы неверным; исправить его вместе с файлом можно "
                                           "флажком «Исправлять объявление кодировки»");
    const QString html = QStringLiteral("<html><head><meta charset=\"windows-1251\"></head>\n");
    QTest::newRow("html declared windows-1251, to utf-8")
        << html << "windows-1251"
        << "utf-8" << false << QString()
        << refusal.arg(QStringLiteral("<meta … charset=windows-1251> в строке 1"), QStringLiteral("utf-8"));
    QTest::newRow("html declared windows-1251, to utf-8, fixed")
        << html << "windows-1251"
        << "utf-8" << true << QStringLiteral("<html><head><meta charset=\"utf-8\"></head>\n")
        << QStringLiteral(" (объявление кодировки исправлено: windows-1251 → utf-8)");
    // The file is really windows-1251 but declares UTF8. Recoding to utf-8 makes the declaration
    // true, so nothing is refused or rewritten and the log line gains no suffix.
    QTest::newRow("declared utf-8 wrongly: true once recoded")
        << QStringLiteral("<meta charset=\"UTF8\">\n") << "windows-1251"
        << "utf-8" << false << QStringLiteral("<meta charset=\"UTF8\">\n") << QString();
    // The fixed Python line says utf-8 although the target label is "utf-8 (BOM)". The log suffix
    // shows the old name cp1251 and the target label.
    QTest::newRow("python coding line, to utf-8 (BOM), fixed")
        << QStringLiteral("# -*- coding: cp1251 -*-\n") << "windows-1251"
        << "utf-8 (BOM)" << true << QStringLiteral("# -*- coding: utf-8 -*-\n")
        << QStringLiteral(" (объявление кодировки исправлено: cp1251 → utf-8 (BOM))");
    // The content is detected as koi8-r and agrees with the declaration, but recoding to utf-8
    // would make the declaration false, so the file is refused without the fix box.
    QTest::newRow("xml declared koi8-r, detected, to utf-8")
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"koi8-r\"?>\n") << kAuto << "utf-8" << false << QString()
        << refusal.arg(QStringLiteral("<?xml … encoding=\"koi8-r\"?> в строке 1"), QStringLiteral("utf-8"));
    // A declared name outside the catalogue is treated as false for the target and refused.
    QTest::newRow("css with a name outside the catalogue")
        << QStringLiteral("@charset \"x-mac-cyrillic\";\n") << "cp866"
        << "koi8-r" << false << QString()
        << refusal.arg(QStringLiteral("@charset \"x-mac-cyrillic\" в строке 1"), QStringLiteral("koi8-r"));
    // Both declarations are rewritten, each in its own case: KOI8-R becomes IBM866 and koi8
    // becomes ibm866. The log lists the old names separated by commas.
    QTest::newRow("xml and meta, fixed")
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n<meta charset=\"koi8\">\n") << "koi8-r"
        << "cp866" << true << QStringLiteral("<?xml version=\"1.0\" encoding=\"IBM866\"?>\n<meta charset=\"ibm866\">\n")
        << QStringLiteral(" (объявление кодировки исправлено: KOI8-R, koi8 → cp866)");
    // cp1251 already names the target windows-1251, so with the fix box on it is still left as it
    // is and the log line gains no suffix.
    QTest::newRow("a true declaration in another spelling stays")
        << QStringLiteral("<meta charset=\"cp1251\">\n") << "koi8-r"
        << "windows-1251" << true << QStringLiteral("<meta charset=\"cp1251\">\n") << QString();
}

// Every case with backups on and an older backup lying there: a refused file keeps its bytes, times
// and older backup; a recoded one is exact, keeps its inode and times, and its backup is the original.
void TestCharsetDeclaration::batchKeepsDeclarationsTrue()
{
    QFETCH(QString, head);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, fix);
    QFETCH(QString, newHead);
    QFETCH(QString, logEnd);

    // Relies on init giving a fresh tab, on which the fix box is off.
    QVERIFY(!m_tab->ui->fixDeclarationCheckbox->isChecked());
    // For detection rows the bytes are written in koi8-r, and the tab must find that charset from
    // the content.
    const QString actual = from == kAuto ? QStringLiteral("koi8-r") : from;
    const QByteArray original = encoded(head + kProse, actual);
    const QString path = filePath(QStringLiteral("page.html"));
    QVERIFY(testsupport::writeBytes(path, original));
    // A stale backup is present. A refused file must leave it as it is, while a recoded file must
    // replace it with the original bytes.
    QVERIFY(testsupport::writeBytes(path + ".bak", "older backup"));
    QVERIFY(ageFile(path));
    const FileState before = FileState::of(path);
    setCharsets(from, to);
    m_tab->ui->fixDeclarationCheckbox->setChecked(fix);
    m_tab->ui->saveOriginalCheckbox->setChecked(true);
    m_tab->ui->originExtensionCombo->setCurrentText(QStringLiteral(".bak"));
    m_tab->filesModel->setStringList({path});

    m_tab->ui->recodeButton->click();

    const FileState after = FileState::of(path);
    // Same inode and same timestamp mean the file was rewritten in place with its times restored,
    // not replaced.
    QCOMPARE(after.inode, before.inode);
    QCOMPARE(after.modifiedNsecs, before.modifiedNsecs);
    // Only the file and its backup remain. Listing hidden and system entries too shows that no
    // temporary file is left behind.
    QCOMPARE(QDir(filePath(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{"page.html", "page.html.bak"}));
    // Refusal branch: bytes, the older backup, the list row, the status, the single log line and
    // one warning dialog.
    if (newHead.isEmpty()) {
        QCOMPARE(after.bytes, original);
        QCOMPARE(testsupport::readBytes(path + ".bak"), QByteArray("older backup"));
        QCOMPARE(rows(), QStringList{path});
        QCOMPARE(m_statuses.last(), kSomeFailed);
        QCOMPARE(logMessages(), QStringList{QStringLiteral("Не удалось перекодировать файл %1: %2").arg(path, logEnd)});
        QCOMPARE(m_dialogs->requestsOf(DialogRequest::Warning).size(), 1);
        return;
    }
    // Recoded branch: the new head plus the prose in the target charset, the backup holding the
    // original bytes, an emptied list, no dialog requests at all.
    QCOMPARE(after.bytes, encoded(newHead + kProse, to));
    QCOMPARE(testsupport::readBytes(path + ".bak"), original);
    QCOMPARE(rows(), QStringList());
    QCOMPARE(m_statuses.last(), kAllDone);
    QVERIFY(m_dialogs->requests.isEmpty());
    // For detection rows the log names the charset that was found and marks it as determined
    // automatically.
    const QString source = from == kAuto ? QStringLiteral("%1 (определена автоматически)").arg(actual) : from;
    QCOMPARE(logMessages(),
             QStringList{QStringLiteral("Изменена кодировка с %1 на %2, файл: %3").arg(source, to, path) + logEnd});
}

void TestCharsetDeclaration::batchTakesDeclarationForShortText_data()
{
    // recoded empty means the file keeps its bytes. log keeps a %1 that the test later fills with
    // the path.
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("fix");  // «Исправлять объявление кодировки»
    QTest::addColumn<QByteArray>("recoded");  // the file afterwards; empty: it keeps its bytes
    QTest::addColumn<QString>("log");  // the log line, %1 for the file's path

    // Six letters say too little: "Привет" in koi8-r is a plausible word in another charset too.
    const QString title = QStringLiteral("<title>Привет</title>\n");
    // %1 takes the declaration's short form and line; the result follows the source charset in the
    // log.
    const QString taken = QStringLiteral("(взята из объявления кодировки в файле: %1)");
    const QString refused = QStringLiteral("Не удалось перекодировать файл %1: ");
    const QString tooLittle = QStringLiteral("слишком мало текста, чтобы судить; ");
    const QString metaKoi8 = QStringLiteral("<meta charset=\"koi8-r\">\n");
    const QString metaCp1251 = QStringLiteral("<meta charset=\"windows-1251\">\n");

    // Two-argument arg fills %1 with the taken phrase and %2 with "%1". For example, "...файл: %2
    // (...)" becomes "...файл: %1 (...)", which log.arg(path) then completes with the path.
    QTest::newRow("short koi8-r declared koi8-r: recoded, declaration fixed")
        << encoded(metaKoi8 + title, QStringLiteral("koi8-r")) << "utf-8" << true
        << (QStringLiteral("<meta charset=\"utf-8\">\n") + title).toUtf8()
        << QStringLiteral("Изменена кодировка с koi8-r %1 на utf-8, файл: %2 (объявление кодировки исправлено: "
                          "koi8-r → utf-8)")
               .arg(taken.arg(QStringLiteral("<meta … charset=koi8-r> в строке 1")), QStringLiteral("%1"));
    // Declared and target charset are the same, so nothing is written and no backup is made. The
    // "Файл уже" prefix makes the test count the row as done.
    QTest::newRow("short koi8-r declared koi8-r, to koi8-r: nothing to write")
        << encoded(metaKoi8 + title, QStringLiteral("koi8-r")) << "koi8-r" << false << QByteArray()
        << QStringLiteral("Файл уже в кодировке koi8-r %1, не изменён: %2")
               .arg(taken.arg(QStringLiteral("<meta … charset=koi8-r> в строке 1")), QStringLiteral("%1"));
    // The declaration is not taken when it reads the bytes noticeably worse than the content's
    // best guess. The message joins the too-short reason with this one.
    QTest::newRow("short koi8-r declared windows-1251 that reads it worse")
        << encoded(metaCp1251 + title, QStringLiteral("koi8-r")) << "utf-8" << false << QByteArray()
        << refused + tooLittle +
            QStringLiteral("объявленная в файле кодировка windows-1251 (<meta … charset=windows-1251> в строке 1) "
                           "читает его заметно хуже, чем koi8-r");
    // Two declarations that disagree rule out taking either. Both are named with their lines,
    // separated by a semicolon.
    QTest::newRow("short koi8-r declared twice, differently")
        << encoded(QStringLiteral("<?xml version=\"1.0\" encoding=\"koi8-r\"?>\n") + metaCp1251 + title,
                   QStringLiteral("koi8-r"))
        << "utf-8" << false << QByteArray()
        << refused + tooLittle +
            QStringLiteral("объявления кодировки в файле расходятся: <?xml … encoding=\"koi8-r\"?> в строке 1; "
                           "<meta … charset=windows-1251> в строке 2");
    // koi8-u is outside the catalogue, so the declaration cannot be taken even with the fix box
    // on.
    QTest::newRow("short koi8-r declared koi8-u, a charset not recoded")
        << encoded(QStringLiteral("<meta charset=\"koi8-u\">\n") + title, QStringLiteral("koi8-r")) << "utf-8" << true
        << QByteArray()
        << refused + tooLittle +
            QStringLiteral("в файле объявлена кодировка, которую программа не перекодирует: "
                           "<meta … charset=koi8-u> в строке 1");
    // Here the content itself looks like KOI8-U, so the too-short reason is replaced by that
    // guess, followed by the declaration reason.
    QTest::newRow("short koi8-u declared koi8-u")
        << encoded(QStringLiteral("<meta charset=\"koi8-u\">\n<title>Привіт</title>\n"), QStringLiteral("koi8-u"))
        << "utf-8" << true << QByteArray()
        << refused + QStringLiteral("похоже на KOI8-U — эту кодировку программа не перекодирует; ") +
            QStringLiteral("в файле объявлена кодировка, которую программа не перекодирует: "
                           "<meta … charset=koi8-u> в строке 1");
    // The content is guessed as windows-1250 and the declaration as iso-8859-1; neither charset is
    // recoded, so the file is refused.
    QTest::newRow("latin-1 name declared iso-8859-1")
        << encoded(QStringLiteral("<meta charset=\"iso-8859-1\">\n<title>Müller</title>\n"),
                   QStringLiteral("ISO-8859-1"))
        << "utf-8" << false << QByteArray()
        << refused +
            QStringLiteral("похоже на windows-1250 — эту кодировку программа не перекодирует; в файле объявлена "
                           "кодировка, которую программа не перекодирует: <meta … charset=iso-8859-1> в строке 1");
    // A declaration whose charset leaves one of the file's bytes undefined is not taken.
    QTest::newRow("short windows-1251 declared so, with a byte it doesn't define")
        << (QByteArray("<meta charset=\"windows-1251\">\n<title>") +
            encoded(QStringLiteral("Привет"), QStringLiteral("windows-1251")) + "\x98</title>\n")
        << "utf-8" << true << QByteArray()
        << refused + tooLittle +
            QStringLiteral("объявленная в файле кодировка windows-1251 (<meta … charset=windows-1251> в строке 1) "
                           "определяет не все его байты");
    // With enough prose the content decides koi8-r. The windows-1251 declaration disagrees, and
    // without the fix box it is refused.
    QTest::newRow("confident koi8-r prose declared windows-1251")
        << encoded(metaCp1251 + kProse, QStringLiteral("koi8-r")) << "utf-8" << false << QByteArray()
        << refused +
            QStringLiteral("в файле объявлена другая кодировка (<meta … charset=windows-1251> в строке 1), а по "
                           "содержимому он в koi8-r; после перекодировки в utf-8 объявление стало бы неверным; "
                           "исправить его вместе с файлом можно флажком «Исправлять объявление кодировки»");
    // With the fix box on, the same file is recoded. The log says the charset was determined
    // automatically, not taken from the declaration.
    QTest::newRow("confident koi8-r prose declared windows-1251, fixed")
        << encoded(metaCp1251 + kProse, QStringLiteral("koi8-r")) << "utf-8" << true
        << (QStringLiteral("<meta charset=\"utf-8\">\n") + kProse).toUtf8()
        << QStringLiteral("Изменена кодировка с koi8-r (определена автоматически) на utf-8, файл: %1 (объявление "
                          "кодировки исправлено: windows-1251 → utf-8)");
}

// The declaration decides only what too short a text leaves open; the fix-declaration box is on, so
// a taken file is written and its declaration made true, and a refused one keeps everything.
void TestCharsetDeclaration::batchTakesDeclarationForShortText()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, to);
    QFETCH(bool, fix);
    QFETCH(QByteArray, recoded);
    QFETCH(QString, log);

    const QString path = filePath(QStringLiteral("page.html"));
    QVERIFY(testsupport::writeBytes(path, original));
    QVERIFY(ageFile(path));
    const FileState before = FileState::of(path);
    // The source is always detection, so only the content check and the declarations decide the
    // charset.
    setCharsets(kAuto, to);
    m_tab->ui->fixDeclarationCheckbox->setChecked(fix);
    m_tab->ui->saveOriginalCheckbox->setChecked(true);
    m_tab->ui->originExtensionCombo->setCurrentText(QStringLiteral(".bak"));
    m_tab->filesModel->setStringList({path});

    m_tab->ui->recodeButton->click();

    const FileState after = FileState::of(path);
    // Times and inode must hold whether the file was written or left alone.
    QCOMPARE(after.inode, before.inode);
    QCOMPARE(after.modifiedNsecs, before.modifiedNsecs);
    QCOMPARE(logMessages(), QStringList{log.arg(path)});
    // A file counts as done when it was written or was already in the target charset; everything
    // else is a refusal.
    const bool written = !recoded.isEmpty();
    const bool done = written || log.startsWith(QStringLiteral("Файл уже"));
    QCOMPARE(after.bytes, written ? recoded : original);
    // A backup exists only when the file was written. The nothing-to-write row makes none.
    QCOMPARE(QFile::exists(path + ".bak"), written);
    if (written)
        QCOMPARE(testsupport::readBytes(path + ".bak"), original);
    // Done files leave the list and refused ones stay in it, which also decides the final status
    // and whether one warning dialog was requested.
    QCOMPARE(rows(), done ? QStringList() : QStringList{path});
    QCOMPARE(m_statuses.last(), done ? kAllDone : kSomeFailed);
    QCOMPARE(m_dialogs->requestsOf(DialogRequest::Warning).size(), done ? 0 : 1);
}

// QTEST_MAIN supplies main(). The .moc include is needed because this Q_OBJECT class is declared
// in the .cpp itself.
QTEST_MAIN(TestCharsetDeclaration)
#include "tst_charsetdeclaration.moc"
