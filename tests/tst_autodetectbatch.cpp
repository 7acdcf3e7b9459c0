// The recode batch with the source detected per file, and the refusal of files that are UTF-8
// already under a fixed single-byte source.

#include "testsupport/expectedtexts.h"
#include "testsupport/recodetabfixture.h"
#include "testsupport/testsupport.h"

#include "app/settingable.h"
#include "tabs/recodefilestab.h"
#include "text/charsetdetector.h"
#include "ui_recodefilestab.h"
#include "widgets/mylistview.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

using testsupport::ScriptedDialogs;

namespace {

using testsupport::encoded;
using testsupport::FileState;

const QString kAuto = QStringLiteral("Определить автоматически");
const QString kAllDone = QStringLiteral("Все файлы успешно перекодированы!");
// Letters every charset of the catalogue has, ё included, and both line ends.
const QString kProse = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n"
                                      "Широкая электрификация южных губерний даст мощный толчок подъёму "
                                      "сельского хозяйства.\n");
const QByteArray kMark("\xEF\xBB\xBF");

constexpr time_t kOldSeconds = 1300000000;

// Gives a file a modification time in the past, so that a rewrite would show.
bool ageFile(const QString &path)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = kOldSeconds;
    times[1].tv_nsec = 123456789;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

}  // namespace

class TestAutoDetectBatch : public QObject, protected testsupport::RecodeTabFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mixedFolderRecodedWithDetectedSources_data();
    void mixedFolderRecodedWithDetectedSources();
    void unsureFileRefusedAndListed_data();
    void unsureFileRefusedAndListed();
    void utf8RefusedUnderFixedSingleByteSource_data();
    void utf8RefusedUnderFixedSingleByteSource();
    void automaticEntryKeptInSettings_data();
    void automaticEntryKeptInSettings();
    void doubleClickOpensWithDetectedCharset_data();
    void doubleClickOpensWithDetectedCharset();
};

void TestAutoDetectBatch::init()
{
    setUpRecodeTab();
}

void TestAutoDetectBatch::cleanup()
{
    tearDownRecodeTab();
}

void TestAutoDetectBatch::mixedFolderRecodedWithDetectedSources_data()
{
    QTest::addColumn<QString>("target");
    for (const char *target : {"utf-8", "utf-8 (BOM)", "windows-1251", "koi8-r"})
        QTest::newRow(target) << QString::fromLatin1(target);
}

// Every file of a folder in one of the five charsets (utf-8 with and without the mark) and a
// plain ASCII one end in the target: the ones already there keep their bytes, inode and times,
// the others are converted exactly, keep their times, and the log names the detected source.
void TestAutoDetectBatch::mixedFolderRecodedWithDetectedSources()
{
    QFETCH(QString, target);
    const QStringList sources{"windows-1251", "koi8-r", "cp866", "ISO 8859-5", "utf-8", "utf-8 (BOM)"};
    QStringList paths;
    for (int i = 0; i < sources.size(); ++i) {
        const QString path = filePath(QStringLiteral("%1.txt").arg(i));
        QVERIFY(testsupport::writeBytes(path, encoded(kProse, sources.at(i))));
        QVERIFY(ageFile(path));
        paths.append(path);
    }
    const QString ascii = filePath(QStringLiteral("ascii.txt"));
    QVERIFY(testsupport::writeBytes(ascii, "plain ASCII\n"));
    QVERIFY(ageFile(ascii));
    paths.append(ascii);

    QList<FileState> before;
    for (const QString &path : paths)
        before.append(FileState::of(path));

    setCharsets(kAuto, target);
    m_tab->filesModel->setStringList(paths);
    m_tab->ui->recodeButton->click();

    QCOMPARE(rows(), QStringList());
    QCOMPARE(m_statuses.last(), kAllDone);
    QVERIFY(m_dialogs->requests.isEmpty());

    QStringList expectedLog;
    for (int i = 0; i < sources.size(); ++i) {
        const QString &source = sources.at(i);
        const QString detected = source.startsWith(QLatin1String("utf-8")) ? QStringLiteral("utf-8") : source;
        const FileState after = FileState::of(paths.at(i));
        // utf-8 with the mark is in utf-8; utf-8 without it is not in "utf-8 (BOM)".
        const bool alreadyThere = source == target || (target == QLatin1String("utf-8") && detected == target);
        if (alreadyThere) {
            QCOMPARE(after.bytes, before.at(i).bytes);
            QCOMPARE(after.inode, before.at(i).inode);
            QCOMPARE(after.modifiedNsecs, before.at(i).modifiedNsecs);
            expectedLog << QStringLiteral("Файл уже в кодировке %1, не изменён: %2").arg(target, paths.at(i));
        } else {
            QCOMPARE(after.bytes, encoded(kProse, target));
            QCOMPARE(after.modifiedNsecs / 1000000000, qint64(kOldSeconds));
            expectedLog << QStringLiteral("Изменена кодировка с %1 (определена автоматически) на %2, файл: %3")
                               .arg(detected, target, paths.at(i));
        }
    }
    const FileState asciiAfter = FileState::of(ascii);
    if (target == QLatin1String("utf-8 (BOM)")) {
        QCOMPARE(asciiAfter.bytes, kMark + "plain ASCII\n");
        expectedLog << QStringLiteral("Изменена кодировка с ASCII (определена автоматически) на utf-8 (BOM), файл: %1")
                           .arg(ascii);
    } else {
        QCOMPARE(asciiAfter.bytes, before.last().bytes);
        QCOMPARE(asciiAfter.inode, before.last().inode);
        QCOMPARE(asciiAfter.modifiedNsecs, before.last().modifiedNsecs);
        expectedLog << QStringLiteral(
                           "Файл не изменён: в нём только символы ASCII, одинаковые во всех кодировках, файл: %1")
                           .arg(ascii);
    }
    QCOMPARE(logMessages(), expectedLog);
}

// Why the detector's answer for `content` refuses it: the text for a mixed file, the detector's
// own reason, or the close candidates when it gives none.
QString detectorRefusal(const QByteArray &content)
{
    const CharsetDetection detection = detectCharset(content);
    if (detection.isMixed) {
        return QStringLiteral("в файле смешаны две кодировки, %1 и %2: перекодировка целиком испортила бы одну из "
                              "частей")
            .arg(detection.mixedCharsets.value(0), detection.mixedCharsets.value(1));
    }
    // An unsure answer carries its reason; were one ever empty, the batch's own text would not match it.
    return detection.reason;
}

void TestAutoDetectBatch::unsureFileRefusedAndListed_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");  // a pattern when it begins with "^"; empty: the detector's

    // Two letters read as plausibly in ISO 8859-5 as in windows-1251.
    QTest::newRow("too short to tell") << encoded(QStringLiteral("Да\n"), "windows-1251") << QString();
    // Each half alone is sure; together neither charset fits the whole file.
    QString long_;
    while (long_.size() < 3000)
        long_ += kProse;
    QTest::newRow("two charsets in one file") << encoded(long_, "koi8-r") + encoded(long_, "windows-1251") << QString();
    // UTF-8 with one byte that isn't: read as anything, its text would be encoded a second time.
    QByteArray strayByte = kProse.toUtf8();
    strayByte.insert(strayByte.indexOf('\n') + 1, '\xE0');
    QTest::newRow("utf-8 with a stray byte")
        << strayByte
        << QStringLiteral("файл в кодировке utf-8, кроме отдельных байтов (байтов, недопустимых в кодировке utf-8: 1, "
                          "первый — 0xE0 в строке 2, столбце 1): перекодировать его целиком нельзя");
    // One UTF-8 word in a windows-1251 text, whatever the sizes of the two parts.
    QTest::newRow("a utf-8 word in windows-1251 text")
        << encoded(long_, "windows-1251") + QStringLiteral("\nдобавлено\n").toUtf8()
        << QStringLiteral("^в файле смешаны две кодировки, .* и utf-8 \\(строка %1\\): перекодировка целиком "
                          "испортила бы одну из частей$")
               .arg(long_.count(QLatin1Char('\n')) + 2);
}

void TestAutoDetectBatch::unsureFileRefusedAndListed()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString unsure = filePath(QStringLiteral("a-unsure.txt"));
    const QString sure = filePath(QStringLiteral("b-sure.txt"));
    QVERIFY(testsupport::writeBytes(unsure, content));
    QVERIFY(testsupport::writeBytes(sure, encoded(kProse, "koi8-r")));
    QVERIFY(ageFile(unsure));
    const FileState before = FileState::of(unsure);

    setCharsets(kAuto, QStringLiteral("utf-8"));
    m_tab->filesModel->setStringList({unsure, sure});
    m_tab->ui->recodeButton->click();

    QCOMPARE(rows(), QStringList{unsure});
    const FileState after = FileState::of(unsure);
    QCOMPARE(after.bytes, before.bytes);
    QCOMPARE(after.inode, before.inode);
    QCOMPARE(after.modifiedNsecs, before.modifiedNsecs);
    QCOMPARE(testsupport::readBytes(sure), kProse.toUtf8());

    const QStringList log = logMessages();
    QCOMPARE(log.size(), 2);
    const QString prefix = QStringLiteral("Не удалось перекодировать файл %1: ").arg(unsure);
    QVERIFY2(log.first().startsWith(prefix), qPrintable(log.first()));
    const QString said = log.first().mid(prefix.size());
    if (reason.isEmpty())
        QCOMPARE(said, detectorRefusal(content));
    else if (reason.startsWith(QLatin1Char('^')))
        QVERIFY2(QRegularExpression(reason).match(said).hasMatch(), qPrintable(said));
    else
        QCOMPARE(said, reason);
    QCOMPARE(log.last(),
             QStringLiteral("Изменена кодировка с koi8-r (определена автоматически) на utf-8, файл: %1").arg(sure));
    const auto boxes = m_dialogs->requestsOf(DialogRequest::Warning);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().details, QStringLiteral("%1: %2").arg(unsure, said));
    QCOMPARE(m_statuses.last(), testsupport::texts::recodeSomeFailed(1, 2));
}

void TestAutoDetectBatch::utf8RefusedUnderFixedSingleByteSource_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("refused");

    for (const char *from : {"windows-1251", "koi8-r", "cp866", "ISO 8859-5"}) {
        const QString source = QString::fromLatin1(from);
        QTest::addRow("Russian utf-8, %s", from) << kProse.toUtf8() << source << true;
        QTest::addRow("Russian utf-8 with the mark, %s", from) << encoded(kProse, "utf-8 (BOM)") << source << true;
    }
    // No two-byte sequence at all: three-byte punctuation in English text.
    QTest::newRow("dash and quotes in utf-8, windows-1251")
        << QByteArray("He said \xE2\x80\x9Chi\xE2\x80\x9D \xE2\x80\x94 twice.\n") << "windows-1251" << true;
    // Recoded from windows-1251, the mark would become "п»ї" in the text.
    QTest::newRow("the mark and ASCII, windows-1251") << QByteArray("\xEF\xBB\xBFplain\n") << "windows-1251" << true;
    // Short cp866 text can be valid UTF-8 by chance ("рад" is E0 A0 A4); its cp866 reading is far
    // more plausible than the UTF-8 one, so it is recoded, not refused.
    QTest::newRow("cp866 that is valid utf-8 by chance")
        << encoded(QStringLiteral("рад тон сок\n"), "cp866") << "cp866" << false;
    QTest::newRow("ASCII is not utf-8 text") << QByteArray("plain ASCII\n") << "koi8-r" << false;
}

void TestAutoDetectBatch::utf8RefusedUnderFixedSingleByteSource()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, from);
    QFETCH(bool, refused);
    const QString path = filePath(QStringLiteral("a.txt"));
    QVERIFY(testsupport::writeBytes(path, content));
    QVERIFY(ageFile(path));
    const FileState before = FileState::of(path);

    setCharsets(from, QStringLiteral("utf-8"));
    m_tab->filesModel->setStringList({path});
    m_tab->ui->recodeButton->click();

    const FileState after = FileState::of(path);
    if (!refused) {
        QCOMPARE(rows(), QStringList());
        QCOMPARE(after.bytes,
                 QTextCodec::codecForName(from == QLatin1String("cp866") ? "IBM866" : from.toLatin1())
                     ->toUnicode(content)
                     .toUtf8());
        QVERIFY(m_dialogs->requests.isEmpty());
        return;
    }
    const QString reason =
        QStringLiteral("файл уже в кодировке utf-8, а перекодировка с %1 закодировала бы его второй раз").arg(from);
    QCOMPARE(rows(), QStringList{path});
    QCOMPARE(after.bytes, before.bytes);
    QCOMPARE(after.inode, before.inode);
    QCOMPARE(after.modifiedNsecs, before.modifiedNsecs);
    const auto boxes = m_dialogs->requestsOf(DialogRequest::Warning);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().details, QStringLiteral("%1: %2").arg(path, reason));
    QCOMPARE(logMessages(), QStringList{QStringLiteral("Не удалось перекодировать файл %1: %2").arg(path, reason)});
}

void TestAutoDetectBatch::automaticEntryKeptInSettings_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("restored");  // the entry shown
    QTest::addColumn<QString>("saved");  // what the settings store then

    QTest::newRow("automatic, stored as its key") << "auto" << kAuto << "auto";
    QTest::newRow("automatic, the label older settings stored") << kAuto << kAuto << "auto";
    QTest::newRow("a charset") << "koi8-r"
                               << "koi8-r"
                               << "koi8-r";
    QTest::newRow("unknown text keeps the default") << "koi9" << kAuto << "auto";
}

void TestAutoDetectBatch::automaticEntryKeptInSettings()
{
    QFETCH(QString, stored);
    QFETCH(QString, restored);
    QFETCH(QString, saved);
    QCOMPARE(m_tab->ui->fromCharsetCombo->itemText(0), kAuto);
    // A first start detects each file's charset.
    QCOMPARE(m_tab->ui->fromCharsetCombo->currentText(), kAuto);

    const QString ini = m_dir->path() + QStringLiteral("/velquin.ini");
    {
        SettingsFile settings(ini);
        settings.setValue(QStringLiteral("recodefiles/charsetFrom"), stored);
    }
    {
        SettingsFile settings(ini);
        m_tab->loadSettings(&settings);
    }
    QCOMPARE(m_tab->ui->fromCharsetCombo->currentText(), restored);

    // Saved by a fresh tab, read back by another.
    {
        SettingsFile settings(ini);
        m_tab->saveSettings(&settings);
    }
    QCOMPARE(SettingsFile(ini).value(QStringLiteral("recodefiles/charsetFrom")).toString(), saved);
    RecodeFilesTab other;
    {
        SettingsFile settings(ini);
        other.loadSettings(&settings);
    }
    QCOMPARE(other.ui->fromCharsetCombo->currentText(), restored);
}

void TestAutoDetectBatch::doubleClickOpensWithDetectedCharset_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("opened");

    // With nothing chosen no charset is sent: the text tab detects it as it opens the file.
    QTest::newRow("koi8-r, nothing chosen") << kAuto << encoded(kProse, "koi8-r") << "";
    QTest::newRow("ASCII, nothing chosen") << kAuto << QByteArray("plain\n") << "";
    QTest::newRow("fixed source is sent as chosen") << "cp866" << encoded(kProse, "koi8-r") << "cp866";
}

void TestAutoDetectBatch::doubleClickOpensWithDetectedCharset()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, content);
    QFETCH(QString, opened);
    const QString path = filePath(QStringLiteral("a.txt"));
    QVERIFY(testsupport::writeBytes(path, content));
    m_tab->ui->fromCharsetCombo->setCurrentText(source);
    m_tab->filesModel->setStringList({path});

    QSignalSpy spy(m_tab.get(), &FileListTab::recodeFile);
    emit m_tab->ui->filesList->doubleClicked(m_tab->filesModel->index(0));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().at(0).toString(), path);
    QCOMPARE(spy.first().at(1).toString(), opened);
    QCOMPARE(rows(), QStringList{path});
}

QTEST_MAIN(TestAutoDetectBatch)
#include "tst_autodetectbatch.moc"
