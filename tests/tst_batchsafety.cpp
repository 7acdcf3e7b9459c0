// The recode batch never leaves a file worse than it was, explains every file it leaves alone,
// and says honestly how far a stopped run got.

#include "testsupport/expectedtexts.h"
#include "testsupport/recodetabfixture.h"
#include "testsupport/testsupport.h"

#include "app/settingsio.h"
#include "tabs/recodefilestab.h"
#include "ui_recodefilestab.h"
#include "widgets/mylistview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using testsupport::ScriptedDialogs;

namespace {

using testsupport::encoded;
using testsupport::FileState;

// Status expected as the last one whenever no file in the batch failed, even when nothing was
// written.
const QString kAllDone = QStringLiteral("Все файлы успешно перекодированы!");
// One of two files failed.
const QString kSomeFailed = QStringLiteral("Не удалось перекодировать 1 файл из 2");
// Mixes a CRLF and a bare LF line end, so every byte-for-byte comparison against it also proves
// that recoding keeps each line end exactly as it was.
const QString kRussian = QStringLiteral("Съешь же ещё этих булок,\r\nда выпей чаю.\n");
// A few lines of prose that the detector names at once in each of the five charsets.
const QString kProse = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n"
                                      "Широкая электрификация южных губерний даст мощный толчок подъёму "
                                      "сельского хозяйства.\n");

// Works out the expected output on its own, with QTextCodec, without the tab's code: it decodes
// the bytes in the source charset and encodes the text in the target one.
QByteArray recodedBytes(const QByteArray &bytes, const QString &from, const QString &to)
{
    // Maps the program's charset labels to names QTextCodec looks up: "cp866" becomes "IBM866" and
    // "ISO 8859-5" becomes "ISO-8859-5"; any other label, such as "koi8-r" or "utf-8", is passed
    // through as it is.
    const auto codec = [](const QString &name) {
        return QTextCodec::codecForName(name == QLatin1String("cp866")            ? QByteArray("IBM866")
                                            : name == QLatin1String("ISO 8859-5") ? QByteArray("ISO-8859-5")
                                                                                  : name.toLatin1());
    };
    // Nothing here checks for characters the target can't encode, so callers pass only content
    // that survives the trip; for example recodedBytes(x, "cp866", "utf-8") decodes x with IBM866
    // and returns its UTF-8 bytes.
    return codec(to)->fromUnicode(codec(from)->toUnicode(bytes));
}

// The names in the files folder, temporary copies included.
QStringList folderEntries(const QString &folder)
{
    // Hidden, System and Dirs are all included so that a leftover temporary copy, a dot-file or a
    // stray folder shows up too; sorting by name lets tests compare with a fixed literal list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Gives a file a modification time in the past, so that a rewrite would show.
void ageFile(const QString &path)
{
    // utimensat takes two entries: the access time first, then the modification time.
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is; only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = 1300000000;
    // A nonzero nanosecond part means that even a rewrite which keeps the seconds would still show
    // up in a nanosecond comparison.
    times[1].tv_nsec = 123456789;
    // AT_FDCWD with flag 0 resolves a relative path against the working directory and follows a
    // symbolic link.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// The batch's own loop, driven with files that take as long as a test wants.
class PacedBatchTab : public FileListTab
{
public:
    // Builds bare widgets for each slot of the panel structure and hands them to setUpPanel, so
    // the base class's batch loop can run without the recode tab's form.
    PacedBatchTab()
    {
        auto *pathEdit = new QLineEdit(this);
        auto *maskEdit = new QLineEdit(this);
        auto *findButton = new QPushButton(this);
        stopButton = new QPushButton(this);
        // connectSlotsByName wires any slot of this object whose name joins a child's object name
        // and a signal, so the button must carry its name before that call.
        stopButton->setObjectName(QStringLiteral("stopButton"));
        auto *hidden = new QCheckBox(this);
        auto *clear = new QPushButton(this);
        auto *list = new MyListView(this);
        PanelWidgets panel;
        panel.pathEdit = pathEdit;
        panel.maskEdit = maskEdit;
        panel.findButton = findButton;
        panel.stopButton = stopButton;
        panel.searchHiddenCheckbox = hidden;
        panel.clearListButton = clear;
        panel.filesList = list;
        setUpPanel(panel);
        // Must come after setUpPanel and the naming above: it only connects the children and names
        // that exist when it is called.
        QMetaObject::connectSlotsByName(this);
    }

    // Opens up the protected processListedFiles to a test; the callback decides each entry's
    // outcome, and the test below shows that handled entries leave filesModel and that a stop
    // click ends the loop.
    BatchSummary run(const std::function<BatchFileOutcome(const QString &, bool)> &processFile)
    {
        return processListedFiles(processFile);
    }
    // Opens up the protected failureDetails; longFailureListEndsWithACount shows it joins entries
    // with '\n', keeps the first 100 and then adds a count line.
    static QString details(const QStringList &failures) { return failureDetails(failures); }

    // Kept so a test can click the same button the panel was given.
    QPushButton *stopButton = nullptr;

protected:
    // Gives a fixed charset name for any file; the paced tests never double-click.
    QString doubleClickCharset(const QString &) const override { return QStringLiteral("utf-8"); }
};

}  // namespace

// The fixture supplies what every test here uses: m_tab, m_dialogs, m_statuses, m_dir, filePath(),
// rows() for the entries left in the list, and logMessages().
class TestBatchSafety : public QObject, protected testsupport::RecodeTabFixture
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and again before each of its data rows, so every
    // row starts from a tab set up afresh.
    void init();
    // Runs after each test function and each data row, pairing with init.
    void cleanup();

    // For every pair here, QtTest calls the _data slot first to build the rows, then calls the
    // test once per row.
    void refusedFileUntouched_data();
    void refusedFileUntouched();
    void noChangeNoWrite_data();
    void noChangeNoWrite();
    void oneFileOneConversion_data();
    void oneFileOneConversion();
    void contradictedSourceRefusedUnlessForced_data();
    void contradictedSourceRefusedUnlessForced();
    void secondRunRefusedAndBackupKept();
    void backupOnlyAfterEveryCheck_data();
    void backupOnlyAfterEveryCheck();
    void optionsOffByDefaultAndKept_data();
    void optionsOffByDefaultAndKept();
    void emptyBackupExtensionStartsNothing();
    void lookAlikesOptIn();
    void stopSaysHowFarItGot_data();
    void stopSaysHowFarItGot();
    void stopTakesEffectRightAfterASlowFile();
    void longFailureListEndsWithACount();
};

void TestBatchSafety::init()
{
    setUpRecodeTab();
}

void TestBatchSafety::cleanup()
{
    tearDownRecodeTab();
}

void TestBatchSafety::refusedFileUntouched_data()
{
    // The reason column is the text expected after "path: " in both the log line and the warning
    // box's details.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("reason");

    // Worked position: in "Цена: 5 €" the characters Ц, е, н, а, ':', space, '5', space take
    // columns 1 to 8, so the euro sign, which koi8-r lacks, is reported at column 9.
    QTest::newRow("lossy target") << QStringLiteral("Цена: 5 €\n").toUtf8() << "utf-8"
                                  << "koi8-r"
                                  << QStringLiteral("символов, которых нет в кодировке koi8-r: 1, первый — «€» "
                                                    "(U+20AC) в строке 1, столбце 9");
    QTest::newRow("invalid source: windows-1251 taken for utf-8")
        << encoded(kRussian, "windows-1251") << "utf-8"
        << "windows-1251"
        << QStringLiteral("байтов, недопустимых в кодировке utf-8: 29, первый — 0xD1 в строке 1, столбце 1");
    // The literal is split so that the 'E' after \x7f isn't read as part of the hex escape; the
    // explicit size 10 keeps the bytes after the first zero byte, and seven non-zero bytes come
    // before it, giving offset 7.
    QTest::newRow("NUL byte (an ELF, a PNG)") << QByteArray("\x7f"
                                                            "ELF\x02\x01\x01\0\0\0",
                                                            10)
                                              << "utf-8"
                                              << "windows-1251"
                                              << QStringLiteral("это двоичный файл, а не текст: нулевой байт по "
                                                                "смещению 7");
    // Each byte-order-mark row uses a different source charset, so the refusal is shown to come
    // from the leading mark alone; the reason quotes exactly those leading bytes.
    QTest::newRow("UTF-16 LE") << QByteArray("\xff\xfe\x1f\x04\x40\x04", 6) << "windows-1251"
                               << "utf-8"
                               << QStringLiteral("файл в кодировке UTF-16 (начинается с метки FF FE), это не текст "
                                                 "в кодировках программы");
    QTest::newRow("UTF-16 BE") << QByteArray("\xfe\xff\x04\x1f\x04\x40", 6) << "cp866"
                               << "utf-8"
                               << QStringLiteral("файл в кодировке UTF-16 (начинается с метки FE FF), это не текст "
                                                 "в кодировках программы");
    // Explicit sizes are needed for the UTF-32 rows: their literals hold zero bytes, and without a
    // size QByteArray would stop at the first one.
    QTest::newRow("UTF-32 LE") << QByteArray("\xff\xfe\0\0\x1f\x04\0\0", 8) << "koi8-r"
                               << "utf-8"
                               << QStringLiteral("файл в кодировке UTF-32 (начинается с метки FF FE 00 00), это не "
                                                 "текст в кодировках программы");
    QTest::newRow("UTF-32 BE") << QByteArray("\0\0\xfe\xff\0\0\x04\x1f", 8) << "ISO 8859-5"
                               << "utf-8"
                               << QStringLiteral("файл в кодировке UTF-32 (начинается с метки 00 00 FE FF), это не "
                                                 "текст в кодировках программы");
}

void TestBatchSafety::refusedFileUntouched()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, reason);

    // A refused file next to one that is fine; both with backups on and an older backup lying there.
    const QString bad = filePath(QStringLiteral("bad.txt"));
    const QString good = filePath(QStringLiteral("good.txt"));
    QVERIFY(testsupport::writeBytes(bad, content));
    // An older backup already sits under the name a backup of bad.txt would take; a refused file
    // must leave it byte for byte.
    QVERIFY(testsupport::writeBytes(bad + ".bak", "older backup"));
    // good.txt holds text valid in the chosen source, so it is expected to recode; its new backup
    // at the check below proves backups were on and working.
    const QByteArray goodBytes = QTextCodec::codecForName(from.toLatin1())->fromUnicode(QStringLiteral("Да\n"));
    QVERIFY(testsupport::writeBytes(good, goodBytes));
    // Aged before the snapshot, so any rewrite of the refused file would change its recorded
    // modification time.
    ageFile(bad);
    const FileState before = FileState::of(bad);
    const FileState backupBefore = FileState::of(bad + ".bak");
    setCharsets(from, to);
    m_tab->ui->saveOriginalCheckbox->setChecked(true);
    m_tab->ui->originExtensionCombo->setCurrentText(QStringLiteral(".bak"));
    // The refused file is listed first, so the good file is handled after the refusal: one refusal
    // must not end the batch.
    m_tab->filesModel->setStringList({bad, good});

    m_tab->ui->recodeButton->click();

    QVERIFY(FileState::of(bad) == before);
    QVERIFY2(FileState::of(bad + ".bak") == backupBefore, "a refused file touched its backup name");
    QVERIFY(QFile::exists(good + ".bak"));
    // Successful files leave the list, so only the refused one remains.
    QCOMPARE(rows(), QStringList{bad});
    QCOMPARE(m_statuses.last(), kSomeFailed);
    const QStringList log = logMessages();
    // Two log lines: the refusal first, then the good file's success line.
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.first(), QStringLiteral("Не удалось перекодировать файл %1: %2").arg(bad, reason));
    const QList<DialogRequest> boxes = m_dialogs->requestsOf(DialogRequest::Warning);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, kSomeFailed);
    // The warning box's details hold one "path: reason" line per refused file.
    QCOMPARE(boxes.first().details, QStringLiteral("%1: %2").arg(bad, reason));
}

void TestBatchSafety::noChangeNoWrite_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    // Each row converts to the very same bytes: ASCII is identical in both charsets, equal
    // charsets change nothing, and an empty file stays empty.
    QTest::newRow("ASCII only") << QByteArray("plain\r\nASCII\n") << "windows-1251"
                                << "utf-8";
    QTest::newRow("source equals target") << encoded(kRussian, "koi8-r") << "koi8-r"
                                          << "koi8-r";
    // Nothing is written, so a source that the content contradicts refuses nothing either.
    QTest::newRow("koi8-r content, windows-1251 to windows-1251") << encoded(kProse, "koi8-r") << "windows-1251"
                                                                  << "windows-1251";
    // The bytes already begin with the UTF-8 mark, so recoding to "utf-8 (BOM)" adds nothing and
    // leaves every byte in place.
    QTest::newRow("marked utf-8 to utf-8 (BOM)") << QByteArray("\xEF\xBB\xBF") + kRussian.toUtf8() << "utf-8"
                                                 << "utf-8 (BOM)";
    QTest::newRow("empty file") << QByteArray() << "cp866"
                                << "ISO 8859-5";
}

void TestBatchSafety::noChangeNoWrite()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, from);
    QFETCH(QString, to);

    const QString path = filePath(QStringLiteral("same.txt"));
    QVERIFY(testsupport::writeBytes(path, content));
    ageFile(path);
    const FileState before = FileState::of(path);
    setCharsets(from, to);
    m_tab->ui->saveOriginalCheckbox->setChecked(true);
    // "~" as the extension: with nothing written, no backup named path + "~" may appear.
    m_tab->ui->originExtensionCombo->setCurrentText(QStringLiteral("~"));
    m_tab->filesModel->setStringList({path});

    m_tab->ui->recodeButton->click();

    QVERIFY(FileState::of(path) == before);
    QVERIFY2(!QFile::exists(path + "~"), "a file that doesn't change got a backup");
    QCOMPARE(rows(), QStringList());
    // A file with nothing to change counts as a success: the status is the all-done one, and no
    // dialog is asked for.
    QCOMPARE(m_statuses.last(), kAllDone);
    QCOMPARE(logMessages(),
             QStringList{QStringLiteral("Файл не изменён: перекодировка с %1 на %2 не меняет в нём ни байта, файл: %3")
                             .arg(from, to, path)});
    QVERIFY(m_dialogs->requests.isEmpty());
}

void TestBatchSafety::oneFileOneConversion_data()
{
    // hard.txt is made a hard link to a.txt and link.txt a symbolic link to it, so all three names
    // reach one file; the order of the names decides which one is met first.
    QTest::addColumn<QStringList>("listed");  // names in the list, in order
    QTest::addColumn<bool>("binary");  // the file is refused

    QTest::newRow("hard link after its file") << QStringList{"a.txt", "hard.txt", "other.txt"} << false;
    QTest::newRow("symbolic link before its target") << QStringList{"link.txt", "a.txt", "other.txt"} << false;
    QTest::newRow("all three names") << QStringList{"hard.txt", "link.txt", "a.txt", "other.txt"} << false;
    QTest::newRow("refused file under two names") << QStringList{"a.txt", "hard.txt", "other.txt"} << true;
}

void TestBatchSafety::oneFileOneConversion()
{
    QFETCH(QStringList, listed);
    QFETCH(bool, binary);

    // The explicit size 3 keeps the byte after the zero, which makes the file refused as binary.
    const QByteArray original = binary ? QByteArray("a\0b", 3) : encoded(kRussian, "windows-1251");
    const QString target = filePath(QStringLiteral("a.txt"));
    QVERIFY(testsupport::writeBytes(target, original));
    // ::link gives the same inode a second name; QFile::link on the next line makes a symbolic
    // link instead.
    QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(filePath("hard.txt")).constData()), 0);
    QVERIFY(QFile::link(target, filePath(QStringLiteral("link.txt"))));
    QVERIFY(testsupport::writeBytes(filePath(QStringLiteral("other.txt")), encoded(kRussian, "windows-1251")));
    // Recorded so the file can be shown to be written in place: replacing it with a new file would
    // give a new inode and cut the hard link off.
    const ino_t inode = FileState::of(target).inode;
    setCharsets(QStringLiteral("windows-1251"), QStringLiteral("utf-8"));
    m_tab->ui->saveOriginalCheckbox->setChecked(true);
    m_tab->ui->originExtensionCombo->setCurrentText(QStringLiteral(".bak"));
    QStringList paths;
    for (const QString &name : listed)
        paths.append(filePath(name));
    m_tab->filesModel->setStringList(paths);

    m_tab->ui->recodeButton->click();

    const FileState after = FileState::of(target);
    QCOMPARE(after.inode, inode);
    // A second conversion would take these UTF-8 bytes for windows-1251 and encode them again, so
    // equality with a single conversion shows that the file was converted only once.
    QCOMPARE(after.bytes, binary ? original : kRussian.toUtf8());  // converted once, not twice
    QCOMPARE(testsupport::readBytes(filePath(QStringLiteral("other.txt"))), kRussian.toUtf8());
    // The symbolic link must still be a link afterwards, not a regular file holding a copy.
    QVERIFY(QFileInfo(filePath(QStringLiteral("link.txt"))).isSymLink());
    // One backup, of the original bytes, under the name the file was first met by.
    QStringList backups = QDir(filePath(QString())).entryList({QStringLiteral("*.bak")}, QDir::Files | QDir::System);
    QStringList expectedBackups{QStringLiteral("other.txt.bak")};
    // The backup carries the first listed name: in the row "symbolic link before its target" that
    // is link.txt.bak, not a.txt.bak.
    if (!binary)
        expectedBackups.prepend(listed.first() + ".bak");
    backups.sort();
    expectedBackups.sort();
    QCOMPARE(backups, expectedBackups);
    if (!binary)
        QCOMPARE(testsupport::readBytes(filePath(listed.first() + ".bak")), original);

    const QStringList log = logMessages();
    // One log line per listed name, other.txt included: four names give four lines.
    QCOMPARE(log.size(), listed.size());
    if (binary) {
        // a.txt and hard.txt both stay listed, while other.txt still succeeds and leaves.
        QCOMPARE(rows(), paths.mid(0, 2));
        QCOMPARE(log.at(1),
                 QStringLiteral("Не удалось перекодировать файл %1: это тот же файл, что и %2, который "
                                "перекодировать не удалось")
                     .arg(paths.at(1), paths.at(0)));
        const QList<DialogRequest> boxes = m_dialogs->requestsOf(DialogRequest::Warning);
        QCOMPARE(boxes.size(), 1);
        // Two detail lines, one per name of the refused file.
        QCOMPARE(boxes.first().details.split('\n').size(), 2);
    } else {
        QCOMPARE(rows(), QStringList());
        QCOMPARE(m_statuses.last(), kAllDone);
        QCOMPARE(log.first(),
                 QStringLiteral("Изменена кодировка с windows-1251 на utf-8, файл: %1").arg(paths.first()));
        for (int i = 1; i + 1 < paths.size(); ++i) {
            QCOMPARE(log.at(i),
                     QStringLiteral("Файл %1 уже перекодирован в этом запуске под именем %2")
                         .arg(paths.at(i), paths.first()));
        }
    }
}

void TestBatchSafety::contradictedSourceRefusedUnlessForced_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("from");
    // looksLike completes the forced log line after "хотя файл "; like reason, it is a regular
    // expression when it begins with "^".
    QTest::addColumn<QString>("looksLike");  // empty: nothing contradicts the source
    QTest::addColumn<QString>("reason");  // the refusal; a pattern when it begins with "^"
    QTest::addColumn<bool>("forced");

    QByteArray strayByte = kProse.toUtf8();
    strayByte.insert(QStringLiteral("Съешь").toUtf8().size(), '\xB8');  // "ё" in windows-1251
    const QByteArray utf8Line =
        encoded(QStringLiteral("Привет, мир!\n"), "windows-1251") + QStringLiteral("Добрый день, товарищи!\n").toUtf8();
    struct Case
    {
        const char *name;
        QByteArray content;
        QString from;
        QString looksLike;
        QString reason;
    };
    const QList<Case> cases{
        {"koi8-r under windows-1251", encoded(kProse, "koi8-r"), "windows-1251", "похож на koi8-r",
         "файл похож на koi8-r, а не на windows-1251: перекодировка с windows-1251 испортила бы его"},
        // Without "Ш", which is 0x98 in cp866, a byte windows-1251 can't decode: forced, it is exact.
        {"cp866 under windows-1251", encoded(kRussian, "IBM866"), "windows-1251", "похож на cp866",
         "файл похож на cp866, а не на windows-1251: перекодировка с windows-1251 испортила бы его"},
        {"windows-1251 under koi8-r", encoded(kProse, "windows-1251"), "koi8-r", "похож на windows-1251",
         "файл похож на windows-1251, а не на koi8-r: перекодировка с koi8-r испортила бы его"},
        {"utf-8 under cp866", kProse.toUtf8(), "cp866", "уже в кодировке utf-8",
         "файл уже в кодировке utf-8, а перекодировка с cp866 закодировала бы его второй раз"},
        {"utf-8 with a stray byte under windows-1251", strayByte, "windows-1251",
         "в кодировке utf-8 с недопустимыми байтами",
         "файл в кодировке utf-8, кроме отдельных байтов (байтов, недопустимых в кодировке utf-8: 1, первый — 0xB8 "
         "в строке 1, столбце 6), а перекодировка с windows-1251 закодировала бы его второй раз"},
        {"a utf-8 line after a windows-1251 line", utf8Line, "windows-1251",
         "^смешивает две кодировки, .* и utf-8 "
         "\\(строка 2\\)$",
         "^в файле смешаны две кодировки, .* и utf-8 \\(строка 2\\): перекодировка целиком испортила бы одну из "
         "частей$"},
        // Nothing contradicts these: the chosen source, ASCII, or too little text to tell.
        {"windows-1251 under windows-1251", encoded(kProse, "windows-1251"), "windows-1251", "", ""},
        {"ASCII under koi8-r", "plain ASCII\n", "koi8-r", "", ""},
        {"one short word under ISO 8859-5", encoded(QStringLiteral("Да\n"), "ISO-8859-5"), "ISO 8859-5", "", ""},
    };
    // Every case gives an unforced row, and only a contradicted case gives a forced row as well:
    // of the 9 cases, 6 are contradicted, which makes 15 rows.
    for (const Case &c : cases) {
        QTest::addRow("%s", c.name) << c.content << c.from << c.looksLike << c.reason << false;
        if (!c.looksLike.isEmpty())
            QTest::addRow("%s, forced", c.name) << c.content << c.from << c.looksLike << c.reason << true;
    }
}

// A file whose content contradicts the chosen source is left exactly as it was, with its older
// backup, and its reason says what it looks like; with the box ticked it is recoded all the same,
// exactly, and its log line says it was forced.
void TestBatchSafety::contradictedSourceRefusedUnlessForced()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, from);
    QFETCH(QString, looksLike);
    QFETCH(QString, reason);
    QFETCH(bool, forced);

    // The force box starts unticked in a fresh tab; a row ticks it only when forced is true.
    QVERIFY(!m_tab->ui->forceSourceCheckbox->isChecked());
    const QString path = filePath(QStringLiteral("a.txt"));
    QVERIFY(testsupport::writeBytes(path, content));
    QVERIFY(testsupport::writeBytes(path + ".bak", "older backup"));
    ageFile(path);
    const FileState before = FileState::of(path);
    const FileState backupBefore = FileState::of(path + ".bak");
    // Every byte decodes in each source and every character encodes in utf-8: a forced file is recoded exactly.
    const QString to = QStringLiteral("utf-8");
    setCharsets(from, to);
    m_tab->ui->forceSourceCheckbox->setChecked(forced);
    m_tab->ui->saveOriginalCheckbox->setChecked(true);
    m_tab->ui->originExtensionCombo->setCurrentText(QStringLiteral(".bak"));
    m_tab->filesModel->setStringList({path});

    m_tab->ui->recodeButton->click();

    const FileState after = FileState::of(path);
    const QStringList log = logMessages();
    QCOMPARE(log.size(), 1);
    // Either way, exactly the file and its backup remain: no temporary copy is left behind.
    QCOMPARE(folderEntries(filePath(QString())), (QStringList{"a.txt", "a.txt.bak"}));
    if (looksLike.isEmpty() || forced) {
        // The expected bytes come from recodedBytes, not from the tab, so the tab is checked
        // against an independent conversion.
        const QByteArray expected = recodedBytes(content, from, to);
        // "ASCII under koi8-r" gives the same bytes, so nothing is written and the older backup is
        // kept.
        const bool changes = expected != content;
        QCOMPARE(after.bytes, expected);
        QCOMPARE(after.inode, before.inode);
        // The file keeps its inode and the modifiedNsecs value recorded before the run, even when
        // its bytes change.
        QCOMPARE(after.modifiedNsecs, before.modifiedNsecs);
        // A backup is made only when the file actually changes: it then holds the original
        // content; otherwise the older backup stays.
        QVERIFY(FileState::of(path + ".bak").bytes == (changes ? content : QByteArray("older backup")));
        QCOMPARE(rows(), QStringList());
        QCOMPARE(m_statuses.last(), kAllDone);
        QVERIFY(m_dialogs->requests.isEmpty());
        if (!changes) {
            QVERIFY(log.first().startsWith(QStringLiteral("Файл не изменён: ")));
        } else if (!forced) {
            QCOMPARE(log.first(), QStringLiteral("Изменена кодировка с %1 на %2, файл: %3").arg(from, to, path));
        } else {
            // A forced success logs the usual success line plus a suffix; what follows the suffix
            // must match looksLike.
            const QString line = QStringLiteral("Изменена кодировка с %1 на %2, файл: %3").arg(from, to, path) +
                QStringLiteral(" — перекодирован принудительно, хотя файл ");
            QVERIFY2(log.first().startsWith(line), qPrintable(log.first()));
            const QString said = log.first().mid(line.size());
            if (looksLike.startsWith('^'))
                QVERIFY2(QRegularExpression(looksLike).match(said).hasMatch(), qPrintable(said));
            else
                QCOMPARE(said, looksLike);
        }
        return;
    }
    // Refused: the file, its times and its older backup are exactly as before.
    QVERIFY(after == before);
    QVERIFY2(FileState::of(path + ".bak") == backupBefore, "a refused file touched its backup name");
    QCOMPARE(rows(), QStringList{path});
    // One failure out of one file.
    QCOMPARE(m_statuses.last(), testsupport::texts::recodeSomeFailed(1, 1));
    const QString prefix = QStringLiteral("Не удалось перекодировать файл %1: ").arg(path);
    QVERIFY2(log.first().startsWith(prefix), qPrintable(log.first()));
    const QString said = log.first().mid(prefix.size());
    if (reason.startsWith('^'))
        QVERIFY2(QRegularExpression(reason).match(said).hasMatch(), qPrintable(said));
    else
        QCOMPARE(said, reason);
    const QList<DialogRequest> boxes = m_dialogs->requestsOf(DialogRequest::Warning);
    QCOMPARE(boxes.size(), 1);
    // The details repeat the same reason as the log line, after the path.
    QCOMPARE(boxes.first().details, QStringLiteral("%1: %2").arg(path, said));
}

// windows-1251 → koi8-r run twice over a folder: the second run sees koi8-r and leaves the file,
// so the file holds the first run's output once and its backup the original.
void TestBatchSafety::secondRunRefusedAndBackupKept()
{
    const QString path = filePath(QStringLiteral("a.txt"));
    const QByteArray original = encoded(kProse, "windows-1251");
    QVERIFY(testsupport::writeBytes(path, original));
    ageFile(path);
    // Kept to show that neither run replaces the file with a new inode.
    const ino_t inode = FileState::of(path).inode;
    setCharsets(QStringLiteral("windows-1251"), QStringLiteral("koi8-r"));
    m_tab->ui->saveOriginalCheckbox->setChecked(true);
    m_tab->ui->originExtensionCombo->setCurrentText(QStringLiteral(".bak"));

    m_tab->filesModel->setStringList({path});
    m_tab->ui->recodeButton->click();
    QCOMPARE(rows(), QStringList());
    const FileState firstRun = FileState::of(path);
    QCOMPARE(firstRun.bytes, encoded(kProse, "koi8-r"));

    // The list is filled again because the first run's success removed the file from it.
    m_tab->filesModel->setStringList({path});
    m_tab->ui->recodeButton->click();

    QVERIFY(FileState::of(path) == firstRun);
    QCOMPARE(FileState::of(path).inode, inode);
    // The refused second run must leave the backup alone, so it still holds the original
    // windows-1251 bytes rather than the koi8-r output.
    QCOMPARE(testsupport::readBytes(path + ".bak"), original);
    QCOMPARE(rows(), QStringList{path});
    QCOMPARE(m_statuses.last(), testsupport::texts::recodeSomeFailed(1, 1));
    QCOMPARE(logMessages(),
             (QStringList{QStringLiteral("Изменена кодировка с windows-1251 на koi8-r, файл: %1").arg(path),
                          QStringLiteral("Не удалось перекодировать файл %1: файл похож на koi8-r, а не на "
                                         "windows-1251: перекодировка с windows-1251 испортила бы его")
                              .arg(path)}));
    // Two runs still leave just the file and one backup.
    QCOMPARE(folderEntries(filePath(QString())), (QStringList{"a.txt", "a.txt.bak"}));
}

void TestBatchSafety::backupOnlyAfterEveryCheck_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    // The reason expected for a file without write permission: it is refused before anything is
    // written.
    QTest::newRow("no write permission") << "read-only"
                                         << QStringLiteral(
                                                "не удалось открыть файл для записи: Файл доступен только для чтения");
    QTest::newRow("a FIFO") << "fifo"
                            << QStringLiteral("не удалось прочитать файл: Это не обычный файл, а канал, устройство "
                                              "или сокет");
    // No fixed reason for a folder: the read error text comes from the system, so only its prefix
    // is checked below.
    QTest::newRow("a folder") << "folder" << QString();
    QTest::newRow("bytes the source can't decode")
        << "invalid"
        << QStringLiteral("байтов, недопустимых в кодировке utf-8: 1, первый — 0xFF в строке 1, столбце 3");
}

// Whatever refuses a file, it is refused before its backup is made: an older backup of its name
// survives byte for byte, no copy is left next to it, and the file keeps its bytes and times.
void TestBatchSafety::backupOnlyAfterEveryCheck()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const QString path = filePath(QStringLiteral("a.txt"));
    // Worked position: "ok" fills columns 1 and 2, so 0xFF is at column 3; the 'o' after the \xFF
    // escape isn't a hex digit, so the escape ends there.
    const QByteArray original = kind == QLatin1String("invalid") ? QByteArray("ok\xFFok\n") : kRussian.toUtf8();
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(testsupport::writeBytes(path, original));
    // Read permission for all, no write permission, so opening the file for writing fails.
    if (kind == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString good = filePath(QStringLiteral("b.txt"));
    QVERIFY(testsupport::writeBytes(good, kRussian.toUtf8()));
    QVERIFY(testsupport::writeBytes(path + ".bak", "older backup"));
    // A FIFO is never opened here either: that would wait for a writer.
    const bool regular = kind != QLatin1String("fifo") && kind != QLatin1String("folder");
    struct stat statBefore;
    // stat reads the entry without opening it, so it works for a FIFO and a folder as well as a
    // file.
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &statBefore), 0);
    // Non-regular entries get an empty state, since reading their bytes isn't possible here.
    const FileState before = regular ? FileState::of(path) : FileState();
    const FileState backupBefore = FileState::of(path + ".bak");
    setCharsets(QStringLiteral("utf-8"), QStringLiteral("windows-1251"));
    m_tab->ui->saveOriginalCheckbox->setChecked(true);
    m_tab->ui->originExtensionCombo->setCurrentText(QStringLiteral(".bak"));
    m_tab->filesModel->setStringList({path, good});

    m_tab->ui->recodeButton->click();

    struct stat statAfter;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &statAfter), 0);
    QCOMPARE(statAfter.st_ino, statBefore.st_ino);
    // The mode must be unchanged too: a refused read-only file keeps its read-only permissions.
    QCOMPARE(statAfter.st_mode, statBefore.st_mode);
    QCOMPARE(statAfter.st_mtim.tv_nsec, statBefore.st_mtim.tv_nsec);
    QCOMPARE(statAfter.st_mtim.tv_sec, statBefore.st_mtim.tv_sec);
    if (regular)
        QVERIFY(FileState::of(path) == before);
    QVERIFY2(FileState::of(path + ".bak") == backupBefore, "a refused file touched its backup name");
    // b.txt, listed after the refused entry, is still recoded and backed up with its original
    // bytes.
    QCOMPARE(testsupport::readBytes(good), encoded(kRussian, "windows-1251"));
    QCOMPARE(testsupport::readBytes(good + ".bak"), kRussian.toUtf8());
    QCOMPARE(folderEntries(filePath(QString())), (QStringList{"a.txt", "a.txt.bak", "b.txt", "b.txt.bak"}));
    QCOMPARE(rows(), QStringList{path});
    QCOMPARE(m_statuses.last(), kSomeFailed);
    // The status announcing a backup never appears for the refused entry: the backup step comes
    // after every check.
    QVERIFY(!m_statuses.contains(QStringLiteral("Создание резервной копии %1").arg(path)));
    const QStringList log = logMessages();
    QCOMPARE(log.size(), 2);
    const QString prefix = QStringLiteral("Не удалось перекодировать файл %1: ").arg(path);
    if (reason.isEmpty())
        QVERIFY2(log.first().startsWith(prefix + QStringLiteral("не удалось прочитать файл: ")),
                 qPrintable(log.first()));
    else
        QCOMPARE(log.first(), prefix + reason);
    QCOMPARE(log.last(), QStringLiteral("Изменена кодировка с utf-8 на windows-1251, файл: %1").arg(good));
}

void TestBatchSafety::optionsOffByDefaultAndKept_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::newRow("force the source") << "forceSourceCheckbox"
                                      << "forceSource";
    QTest::newRow("fix the declaration") << "fixDeclarationCheckbox"
                                         << "fixDeclaration";
}

void TestBatchSafety::optionsOffByDefaultAndKept()
{
    QFETCH(QString, box);
    QFETCH(QString, key);
    // The settings file is inside the fixture's temporary folder, so each run starts without it.
    const QString ini = m_dir->path() + QStringLiteral("/velquin.ini");
    // Finds the check box by the object name in the row, so both options run through one test.
    QCheckBox *checkBox = testsupport::formWidget<QCheckBox>(*m_tab, box.toLatin1().constData());
    QVERIFY(!checkBox->isChecked());
    {
        SettingsFile settings(ini);
        m_tab->loadSettings(&settings);  // no file: the default stays
    }
    QVERIFY(!checkBox->isChecked());

    checkBox->setChecked(true);
    {
        SettingsFile settings(ini);
        m_tab->saveSettings(&settings);
    }
    // Saved under the "recodefiles/" group, e.g. "recodefiles/forceSource".
    QCOMPARE(SettingsFile(ini).value(QStringLiteral("recodefiles/") + key).toBool(), true);
    // A new tab starts from the defaults, so a ticked box after loading can only come from the
    // file.
    RecodeFilesTab restored;
    {
        SettingsFile settings(ini);
        restored.loadSettings(&settings);
    }
    QVERIFY(testsupport::formWidget<QCheckBox>(restored, box.toLatin1().constData())->isChecked());
    // Disabled with the other working controls while a batch or a search runs.
    m_tab->setState(Processing);
    QVERIFY(!checkBox->isEnabled());
    m_tab->setState(Idle);
    QVERIFY(checkBox->isEnabled());
}

void TestBatchSafety::emptyBackupExtensionStartsNothing()
{
    // Backups are on but the extension is empty, so a backup would have the file's own name; the
    // batch must not start at all.
    const QString path = filePath(QStringLiteral("a.txt"));
    const QByteArray original = encoded(kRussian, "cp866");
    QVERIFY(testsupport::writeBytes(path, original));
    const FileState before = FileState::of(path);
    setCharsets(QStringLiteral("cp866"), QStringLiteral("utf-8"));
    m_tab->ui->saveOriginalCheckbox->setChecked(true);
    m_tab->ui->originExtensionCombo->setCurrentText(QString());
    m_tab->filesModel->setStringList({path});

    m_tab->ui->recodeButton->click();

    QVERIFY(FileState::of(path) == before);
    // Files plus Hidden, so a hidden temporary copy would also show.
    QCOMPARE(QDir(filePath(QString())).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
    QCOMPARE(rows(), QStringList{path});
    // The only status is the refusal to start, with no per-file or summary status after it.
    QCOMPARE(m_statuses,
             QStringList{QStringLiteral("Перекодировка не начата: резервные копии включены, но расширение для них не "
                                        "задано. Укажите расширение или снимите флажок резервных копий.")});
    QCOMPARE(logMessages(), QStringList());
    QVERIFY(m_dialogs->requests.isEmpty());
    // The tab goes back to Idle with its recode button enabled, so the user can fix the extension
    // and try again.
    QCOMPARE(m_tab->state(), Idle);
    QVERIFY(m_tab->ui->recodeButton->isEnabled());
}

void TestBatchSafety::lookAlikesOptIn()
{
    // A fresh tab has look-alike replacement off.
    QVERIFY(!m_tab->ui->lookAlikesCheckbox->isChecked());  // off unless asked for

    const QString typographic = filePath(QStringLiteral("quotes.txt"));
    const QString emoji = filePath(QStringLiteral("emoji.txt"));
    // Five characters here have no koi8-r code but have a look-alike: «, Ґ, », — and №; the
    // replaced text below and the count of 5 in the log follow from that.
    const QByteArray typographicBytes = QStringLiteral("«Ґанок» — №2\n").toUtf8();
    // The dash has a look-alike, but the emoji has none, so this file stays refused even with the
    // box ticked.
    const QByteArray emojiBytes = QStringLiteral("ok — 😀\n").toUtf8();
    QVERIFY(testsupport::writeBytes(typographic, typographicBytes));
    QVERIFY(testsupport::writeBytes(emoji, emojiBytes));
    setCharsets(QStringLiteral("utf-8"), QStringLiteral("koi8-r"));

    // Off: both refused and untouched.
    m_tab->filesModel->setStringList({typographic, emoji});
    m_tab->ui->recodeButton->click();
    // Both stay in the list, which is why the second run below needs no new list.
    QCOMPARE(rows(), (QStringList{typographic, emoji}));
    QCOMPARE(testsupport::readBytes(typographic), typographicBytes);

    // On: the typographic file goes through with its look-alikes; a character without one still
    // refuses its file.
    QFile::remove(logPath());
    m_tab->ui->lookAlikesCheckbox->setChecked(true);
    m_tab->ui->recodeButton->click();
    QCOMPARE(testsupport::readBytes(typographic), encoded(QStringLiteral("\"Ганок\" - N2\n"), "koi8-r"));
    QCOMPARE(testsupport::readBytes(emoji), emojiBytes);
    QCOMPARE(rows(), QStringList{emoji});
    // Worked position: 'o', 'k', space, the dash and a space fill columns 1 to 5, so the emoji is
    // at column 6, and only it counts, since the dash had a look-alike.
    const QString emojiReason = QStringLiteral("символов, которых нет в кодировке koi8-r: 1, первый — «😀» (U+1F600) "
                                               "в строке 1, столбце 6 (похожей замены для них нет)");
    QCOMPARE(logMessages(),
             (QStringList{QStringLiteral("Изменена кодировка с utf-8 на koi8-r, файл: %1 (заменено похожими "
                                         "символами: 5)")
                              .arg(typographic),
                          QStringLiteral("Не удалось перекодировать файл %1: %2").arg(emoji, emojiReason)}));
    // last() is used because the first run also asked for a warning box.
    QCOMPARE(m_dialogs->requestsOf(DialogRequest::Warning).last().details,
             QStringLiteral("%1: %2").arg(emoji, emojiReason));

    // Kept with the tab's settings.
    const QString ini = m_dir->path() + QStringLiteral("/velquin.ini");
    {
        SettingsFile settings(ini);
        m_tab->saveSettings(&settings);
    }
    RecodeFilesTab restored;
    // A new tab starts with the box off; only loading the saved file ticks it.
    QVERIFY(!restored.ui->lookAlikesCheckbox->isChecked());
    {
        SettingsFile settings(ini);
        restored.loadSettings(&settings);
    }
    QVERIFY(restored.ui->lookAlikesCheckbox->isChecked());
}

void TestBatchSafety::stopSaysHowFarItGot_data()
{
    QTest::addColumn<bool>("firstRefused");
    QTest::newRow("after a recoded file") << false;
    QTest::newRow("after a refused file") << true;
}

void TestBatchSafety::stopSaysHowFarItGot()
{
    QFETCH(bool, firstRefused);

    QStringList paths;
    QList<FileState> before;
    for (int i = 0; i < 3; ++i) {
        paths.append(filePath(QStringLiteral("f%1.txt").arg(i)));
        // With firstRefused, the first file is only the two bytes FF FE, which are refused as
        // UTF-16; the explicit size keeps both bytes.
        const QByteArray bytes = i == 0 && firstRefused ? QByteArray("\xff\xfe", 2) : encoded(kRussian, "koi8-r");
        QVERIFY(testsupport::writeBytes(paths.last(), bytes));
        ageFile(paths.last());
        before.append(FileState::of(paths.last()));
    }
    setCharsets(QStringLiteral("koi8-r"), QStringLiteral("utf-8"));
    m_tab->filesModel->setStringList(paths);
    // Stop is pressed as soon as the window gets its first event pass: after the first file.
    QTimer::singleShot(0, m_tab->ui->stopButton, &QPushButton::click);

    m_tab->ui->recodeButton->click();

    // Files after the stop keep their bytes and times.
    QVERIFY(FileState::of(paths.at(1)) == before.at(1));
    QVERIFY(FileState::of(paths.at(2)) == before.at(2));
    const QList<DialogRequest> boxes = m_dialogs->requestsOf(DialogRequest::Warning);
    if (firstRefused) {
        // Stopped after one refused file: none recoded of 3, one failure.
        const QString stopped =
            QStringLiteral("Остановлено: перекодировано 0 из 3 файлов, не удалось перекодировать: 1");
        QVERIFY(FileState::of(paths.at(0)) == before.at(0));
        // All three stay listed: the refused one and the two never reached.
        QCOMPARE(rows(), paths);
        QCOMPARE(m_statuses.last(), stopped);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, stopped);
        QVERIFY(boxes.first().details.startsWith(paths.first() + QStringLiteral(": файл в кодировке UTF-16")));
        QCOMPARE(logMessages().size(), 1);
    } else {
        QCOMPARE(testsupport::readBytes(paths.at(0)), kRussian.toUtf8());
        // The recoded first file leaves the list; the two never reached stay in it.
        QCOMPARE(rows(), paths.mid(1));
        QCOMPARE(m_statuses.last(), QStringLiteral("Остановлено: перекодировано 1 из 3 файлов"));
        // A stop with no failure asks for no warning box.
        QVERIFY(boxes.isEmpty());
        QCOMPARE(logMessages(),
                 QStringList{QStringLiteral("Изменена кодировка с koi8-r на utf-8, файл: %1").arg(paths.first())});
    }
    // A stopped run must never claim that all files were recoded.
    QVERIFY(!m_statuses.contains(kAllDone));
    QCOMPARE(m_tab->state(), Idle);
}

void TestBatchSafety::stopTakesEffectRightAfterASlowFile()
{
    // The first file is quick and gets the first event pass. Stop is clicked a moment later, while
    // the slow second file is in hand: the batch must end right after that file, not one late.
    PacedBatchTab tab;
    // The names needn't be real files: the callback below only records them.
    tab.filesModel->setStringList({"quick", "slow", "third", "fourth"});
    QStringList handled;
    // The outer timer fires on the first event pass, after "quick"; it arms the click 1 ms later,
    // which comes due while "slow" is sleeping, so the stop must be seen right after "slow".
    QTimer::singleShot(0, &tab, [&tab]() { QTimer::singleShot(1, tab.stopButton, &QPushButton::click); });

    // Each call records the path and reports success; the bool argument goes unused here.
    const BatchSummary summary = tab.run([&handled](const QString &path, bool) {
        handled.append(path);
        if (path == QLatin1String("slow"))
            QThread::msleep(150);  // far longer than the pacing interval
        BatchFileOutcome outcome;
        outcome.done = true;
        return outcome;
    });

    // Neither "third" nor "fourth" may be handled once the stop has been clicked.
    QCOMPARE(handled, (QStringList{"quick", "slow"}));
    QVERIFY(summary.stopped);
    QCOMPARE(summary.total, 4);
    // Two done out of four listed.
    QCOMPARE(summary.done, 2);
    // Handled entries leave the list; the rest stay for a later run.
    QCOMPARE(tab.filesModel->stringList(), (QStringList{"third", "fourth"}));
}

void TestBatchSafety::longFailureListEndsWithACount()
{
    QStringList failures;
    // Worked count: 103 failures give the first 100 lines, /f0 to /f99, and then a line counting
    // the remaining 3, which makes 101 lines.
    for (int i = 0; i < 103; ++i)
        failures.append(QStringLiteral("/f%1: причина").arg(i));
    const QStringList shown = PacedBatchTab::details(failures).split('\n');
    QCOMPARE(shown.size(), 101);
    QCOMPARE(shown.first(), QStringLiteral("/f0: причина"));
    QCOMPARE(shown.at(99), QStringLiteral("/f99: причина"));
    QCOMPARE(shown.last(), QStringLiteral("… и ещё файлов: 3"));
    // Two entries are just joined by '\n', with no count line and no trailing line end.
    QCOMPARE(PacedBatchTab::details(failures.mid(0, 2)), QStringLiteral("/f0: причина\n/f1: причина"));
}

// QTEST_MAIN, not the GUI-less variant, because these tests create widgets, which need a full
// application object.
QTEST_MAIN(TestBatchSafety)
#include "tst_batchsafety.moc"
