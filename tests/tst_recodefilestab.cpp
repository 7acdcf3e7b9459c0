// The recode-files tab: the batch (bytes written, list, summary, backups, kept times, Stop,
// log lines), the double-click into the recode-text tab and the settings group.

#include "app/mainwindow.h"
#include "app/settingable.h"
#include "tabs/recodefilestab.h"
#include "tabs/recodetexttab.h"
#include "testsupport/expectedtexts.h"
#include "testsupport/recodefilesform.h"
#include "testsupport/scripteddialogs.h"
#include "testsupport/testsupport.h"
#include "text/oserrors.h"
#include "widgets/mylistview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTextDecoder>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

// Adds to the form two helpers that read and write the seven widgets the settings group keeps as
// one string list, so a test can set or compare the whole state with a single call; it inherits
// the form's constructors, which bind to a tab's widgets.
struct TabUi : testsupport::RecodeFilesForm
{
    using RecodeFilesForm::RecodeFilesForm;

    // The seven widgets the settings group keeps, as texts, in the order of the group's keys.
    QStringList settingsState() const
    {
        // Checkbox states go through boolText, so each list entry has the same "true"/"false" text
        // that the INI file holds and that setSettingsState reads back.
        return {fromCharsetCombo->currentText(),
                saveCharsetCombo->currentText(),
                pathEdit->text(),
                maskEdit->text(),
                boolText(searchHiddenCheckbox->isChecked()),
                boolText(saveOriginalCheckbox->isChecked()),
                originExtensionCombo->currentText()};
    }
    // The inverse of settingsState: index i of `state` must be the widget at index i there. The
    // charset combos take an index from findText, so a text that is none of their items gives -1
    // and leaves them empty.
    void setSettingsState(const QStringList &state)
    {
        fromCharsetCombo->setCurrentIndex(fromCharsetCombo->findText(state.at(0)));
        saveCharsetCombo->setCurrentIndex(saveCharsetCombo->findText(state.at(1)));
        pathEdit->setText(state.at(2));
        maskEdit->setText(state.at(3));
        // Only the exact text "true" checks the box; any other text, "TRUE" included, unchecks it.
        searchHiddenCheckbox->setChecked(state.at(4) == "true");
        saveOriginalCheckbox->setChecked(state.at(5) == "true");
        // The extension goes in with setCurrentText rather than findText, so a typed extension
        // that is none of the items still shows, as settingsSavedAndLoaded relies on.
        originExtensionCombo->setCurrentText(state.at(6));
    }
    static QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};

// The texts the tab shows, taken from one shared place, so these checks and the tab can't drift
// apart in wording.
const QString kAllDone = testsupport::texts::kRecodeAllDone;
// Each batch with a failure here has one failed file of two.
const QString kSomeFailed = testsupport::texts::recodeSomeFailed(1, 2);
using testsupport::texts::kBackingUp;
using testsupport::texts::kBackupFailed;
using testsupport::texts::kBom;
using testsupport::texts::kRecoding;

// The sample mixes CRLF and LF line ends with upper- and lower-case Cyrillic, so a recode that
// changed line ends or case would show in the byte comparisons.
const QString kSample = QStringLiteral("Съешь же ещё этих мягких французских булок,\r\n"
                                       "да выпей чаю. ЁЖИК ёжик №5\n");

// What the batch writes for `original`: the file decoded in `from`, encoded in `to`.
QByteArray recoded(const QByteArray &original, const QString &from, const QString &to)
{
    // The decoder consumes a leading UTF-8 BOM, so for "utf-8 with BOM to utf-8" the expected
    // bytes carry no BOM, as that row's bomAfter says.
    QTextDecoder decoder(QTextCodec::codecForName(from.toLatin1()));
    const QString text = decoder.toUnicode(original);
    // "utf-8 (BOM)" is a choice in the combo, not a codec name, so it maps to the utf-8 codec plus
    // kBom in front; e.g. to = "utf-8 (BOM)" gives kBom followed by the text in UTF-8.
    const bool withBom = to == QLatin1String("utf-8 (BOM)");
    QTextCodec *target = QTextCodec::codecForName(withBom ? "utf-8" : to.toLatin1());
    return (withBom ? kBom : QByteArray()) + target->fromUnicode(text);
}

// codecForName returns null for a name it doesn't know and the result is used at once, so callers
// pass only known charset names.
QByteArray encoded(const QString &text, const QString &charset)
{
    return QTextCodec::codecForName(charset.toLatin1())->fromUnicode(text);
}

// Parent folders are made first, so a name like "папка/проба 1.txt" can be written; if mkpath
// fails, nothing is written and false comes back.
bool makeFile(const QString &path, const QByteArray &bytes)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && testsupport::writeBytes(path, bytes);
}

// Fills the log-line template with from, to and path, in that order.
QString logMessage(const QString &from, const QString &to, const QString &path)
{
    return testsupport::texts::kRecodeLogLine.arg(from, to, path);
}

// times[0] is the access time and times[1] the modification time; AT_FDCWD with flags 0 resolves a
// relative path against the working folder and follows a symbolic link. Gives true only when
// utimensat returns 0.
bool setTimes(const QString &path, const timespec &access, const timespec &modified)
{
    const timespec times[2] = {access, modified};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

}  // namespace

// Each slot runs on a fresh temporary folder, tab and form built by init and torn down by cleanup,
// so no file, list or status from one row reaches the next.
class TstRecodeFilesTab : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyListIsNotSuccess();
    void allFilesSucceed_data();
    void allFilesSucceed();
    void failedFileStaysListed_data();
    void failedFileStaysListed();
    void fileThatCantBeWrittenStaysListed();
    void backup_data();
    void backup();
    void failedBackupLeavesFileAlone();
    void timesKept_data();
    void timesKept();
    void stopDuringBatch_data();
    void stopDuringBatch();
    void sameFileUnderTwoSpellingsRecodedOnce();

    void doubleClickSendsSourceCharset_data();
    void doubleClickSendsSourceCharset();
    void doubleClickOpensFileInRecodeTextTab();

    void settingsSavedAndLoaded();
    void settingsDefaultsWithoutFile();
    void settingsSingleKeyLoaded_data();
    void settingsSingleKeyLoaded();

private:
    // Every test file lives under "files" in the temporary folder; an empty name gives that folder
    // itself.
    QString filePath(const QString &name) const { return m_dir->path() + "/files/" + name; }
    // The log path is handed to prepareApp in init, so every log line the tab writes lands here.
    QString logPath() const { return m_dir->path() + "/log/velquin.log"; }
    QString iniPath() const { return m_dir->path() + "/velquin.ini"; }
    // Compares the messages without their time stamps; an empty list means the log file must not
    // exist.
    void checkLog(const QStringList &messages);
    // The same, a message ending in "…" standing for any line that starts with the rest.
    void checkLogStarts(const QStringList &messages);
    // Succeeded entries leave the list and failed ones stay, so entries() after a batch is the
    // list of failures.
    QList<DialogRequest> recode();  // clicks Recode; returns the boxes shown
    void setCharsets(const QString &from, const QString &to);
    QStringList entries() const { return m_tab->filesModel->stringList(); }
    void doubleClickRow(QAbstractItemView *view, int row);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecodeFilesTab> m_tab;
    std::unique_ptr<TabUi> m_ui;
    // Every status the tab reports, in order, collected from init's connection.
    QStringList m_statuses;
};

void TstRecodeFilesTab::init()
{
    // A new folder for each test row, checked valid before anything is written into it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->path() + "/files"));
    QVERIFY(QDir().mkpath(m_dir->path() + "/log"));
    // The application is set up with the log path before the tab is made, so the tab logs to this
    // test's folder.
    testsupport::prepareApp(logPath());
    m_tab = std::make_unique<RecodeFilesTab>();
    // The form refers into the tab's widgets, so it is made after the tab and dropped before it.
    m_ui = std::make_unique<TabUi>(*m_tab);
    m_statuses.clear();
    // Connected before any test connection, so a status is already in m_statuses when a later
    // handler on the same signal runs.
    connect(m_tab.get(), &FileListTab::statusUpdated, this,
            [this](const QString &status) { m_statuses.append(status); });
}

void TstRecodeFilesTab::cleanup()
{
    // Form first, then the tab it points into, then the folder, which deletes every file the test
    // made.
    m_ui.reset();
    m_tab.reset();
    m_dir.reset();
}

// The log holds exactly these messages, one time-stamped line each, in this order.
void TstRecodeFilesTab::checkLog(const QStringList &messages)
{
    // With no messages expected, even an empty log file counts as a line written.
    if (messages.isEmpty()) {
        QVERIFY2(!QFile::exists(logPath()), "a log line was written");
        return;
    }
    const QByteArray bytes = testsupport::readBytes(logPath());
    // The log must be UTF-8 without a BOM and must end with a newline after its last line.
    QVERIFY(!bytes.startsWith(kBom));
    QVERIFY(bytes.endsWith('\n'));
    QCOMPARE(testsupport::logMessages(logPath()), messages);
}

void TstRecodeFilesTab::checkLogStarts(const QStringList &messages)
{
    // Reads the raw lines, time stamps included, and matches each against a pattern built from the
    // expected message.
    const QStringList lines = testsupport::readLines(logPath());
    QCOMPARE(lines.size(), messages.size());
    for (int i = 0; i < lines.size(); ++i) {
        QString message = messages.at(i);
        // U+2026 is the ellipsis; it is chopped, and the pattern loses its "$" anchor, so "…: …"
        // matches any line with that start whatever reason follows.
        const bool prefix = message.endsWith(QChar(0x2026));
        if (prefix)
            message.chop(1);
        // Each line must start with a "[yyyy-MM-dd hh:mm:ss] " stamp; the message is escaped so
        // that dots or brackets in a path are taken literally.
        const QRegularExpression line("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] " +
                                      QRegularExpression::escape(message) + (prefix ? "" : "$"));
        QVERIFY2(line.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
    }
}

QList<DialogRequest> TstRecodeFilesTab::recode()
{
    // The batch runs to its end inside click(), so every box it asks for is recorded before
    // `dialogs` goes out of scope.
    testsupport::ScriptedDialogs dialogs;
    m_ui->recodeButton->click();
    return dialogs.requests;
}

void TstRecodeFilesTab::setCharsets(const QString &from, const QString &to)
{
    // A name absent from a combo gives index -1 and an empty text, which the checks below catch
    // instead of letting the test run with the wrong charsets.
    m_ui->fromCharsetCombo->setCurrentIndex(m_ui->fromCharsetCombo->findText(from));
    m_ui->saveCharsetCombo->setCurrentIndex(m_ui->saveCharsetCombo->findText(to));
    QCOMPARE(m_ui->fromCharsetCombo->currentText(), from);
    QCOMPARE(m_ui->saveCharsetCombo->currentText(), to);
}

void TstRecodeFilesTab::doubleClickRow(QAbstractItemView *view, int row)
{
    // The rectangle is only valid when the row exists and the view is laid out, which is why the
    // callers show the window first.
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QVERIFY(rect.isValid());
    // A double-click as the user makes it: a click, then the second press that the system reports
    // as a double-click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// --- the batch ----------------------------------------------------------------------------

void TstRecodeFilesTab::emptyListIsNotSuccess()
{
    // An empty list shows no box, reports only the empty-list status and writes no log.
    QCOMPARE(recode().size(), 0);
    QCOMPARE(m_statuses, QStringList{testsupport::texts::kEmptyList});
    checkLog({});
    // Even without files the tab must go back to Idle with Recode usable again.
    QCOMPARE(m_tab->state(), Idle);
    QVERIFY(m_ui->recodeButton->isEnabled());
}

void TstRecodeFilesTab::allFilesSucceed_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // When true, every file gets EF BB BF in front of its encoded text.
    QTest::addColumn<bool>("bomBefore");  // the files start with EF BB BF
    QTest::addColumn<bool>("bomAfter");

    QTest::newRow("windows-1251 to utf-8") << "windows-1251"
                                           << "utf-8" << false << false;
    QTest::newRow("koi8-r to cp866") << "koi8-r"
                                     << "cp866" << false << false;
    QTest::newRow("cp866 to ISO 8859-5") << "cp866"
                                         << "ISO 8859-5" << false << false;
    QTest::newRow("utf-8 to windows-1251") << "utf-8"
                                           << "windows-1251" << false << false;
    // From and to are the same, so the expected bytes equal the original and the log gets the
    // unchanged-file line.
    QTest::newRow("same charset: nothing to rewrite") << "koi8-r"
                                                      << "koi8-r" << false << false;
    QTest::newRow("utf-8 to utf-8 (BOM)") << "utf-8"
                                          << "utf-8 (BOM)" << false << true;
    QTest::newRow("utf-8 with BOM to utf-8 loses it") << "utf-8"
                                                      << "utf-8" << true << false;
}

void TstRecodeFilesTab::allFilesSucceed()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, bomBefore);
    QFETCH(bool, bomAfter);

    // One path sits in a subfolder and has a space and Cyrillic letters, so paths beyond plain
    // ASCII are exercised.
    const QStringList paths{filePath("a.txt"), filePath("папка/проба %1.txt"), filePath("b.txt")};
    QList<QByteArray> originals;
    for (int i = 0; i < paths.size(); ++i) {
        // Each file's text ends with its own index, so files swapped or written from the wrong
        // source would not match.
        const QByteArray bytes = (bomBefore ? kBom : QByteArray()) + encoded(kSample + QString::number(i), from);
        QVERIFY(makeFile(paths.at(i), bytes));
        originals.append(bytes);
    }
    setCharsets(from, to);
    m_tab->filesModel->setStringList(paths);

    // A batch where everything succeeds shows no box and empties the list.
    QCOMPARE(recode().size(), 0);
    QCOMPARE(entries(), QStringList());
    for (int i = 0; i < paths.size(); ++i) {
        const QByteArray result = testsupport::readBytes(paths.at(i));
        QCOMPARE(result, recoded(originals.at(i), from, to));
        QCOMPARE(result.startsWith(kBom), bomAfter);
        // Except in the same-charset row, recoding must change the bytes; the BOM-dropping row
        // differs by the three removed bytes.
        QVERIFY(result != originals.at(i) || from == to);
    }
    // Only the first path's recoding status is checked; the last status must be the all-done one.
    QVERIFY(m_statuses.contains(kRecoding.arg(paths.first())));
    QCOMPARE(m_statuses.last(), kAllDone);
    // A file whose bytes don't change is not rewritten, and its log line says so.
    QStringList messages;
    for (int i = 0; i < paths.size(); ++i) {
        // The expected line per file is picked by the same test the tab applies: whether recoding
        // leaves the bytes as they were.
        messages.append(
            recoded(originals.at(i), from, to) == originals.at(i)
                ? QStringLiteral("Файл не изменён: перекодировка с %1 на %2 не меняет в нём ни байта, файл: %3")
                      .arg(from, to, paths.at(i))
                : logMessage(from, to, paths.at(i)));
    }
    checkLog(messages);
    QCOMPARE(m_tab->state(), Idle);
}

void TstRecodeFilesTab::failedFileStaysListed_data()
{
    // "missing" leaves bad.txt not existing at all; "folder" makes it a folder; badFirst sets
    // whether it comes before or after the good file.
    QTest::addColumn<QString>("badKind");
    QTest::addColumn<bool>("badFirst");

    QTest::newRow("missing file first") << "missing" << true;
    QTest::newRow("folder first") << "folder" << true;
    QTest::newRow("missing file second") << "missing" << false;
}

void TstRecodeFilesTab::failedFileStaysListed()
{
    QFETCH(QString, badKind);
    QFETCH(bool, badFirst);

    const QString bad = filePath("bad.txt");
    // mkpath makes bad.txt itself a folder.
    if (badKind == "folder")
        QVERIFY(QDir().mkpath(bad));
    const QString good = filePath("good.txt");
    const QByteArray original = encoded(kSample, "windows-1251");
    QVERIFY(makeFile(good, original));
    setCharsets("windows-1251", "utf-8");
    m_tab->filesModel->setStringList(badFirst ? QStringList{bad, good} : QStringList{good, bad});

    // Exactly one warning comes, with the tab as parent, and the status ends with the same text.
    const QList<DialogRequest> boxes = recode();

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().kind, DialogRequest::Warning);
    QCOMPARE(boxes.first().text, kSomeFailed);
    QCOMPARE(boxes.first().parent, static_cast<QWidget *>(m_tab.get()));
    QCOMPARE(m_statuses.last(), kSomeFailed);
    // Only the failed entry stays listed, and the good file is recoded whatever its place.
    QCOMPARE(entries(), QStringList{bad});
    QCOMPARE(testsupport::readBytes(good), recoded(original, "windows-1251", "utf-8"));
    QCOMPARE(QFileInfo(bad).isDir(), badKind == "folder");
    // The failed file's log line gives the reason.
    QFile probe(bad);
    QVERIFY(!probe.open(QIODevice::ReadOnly));
    const QString failed = QStringLiteral("Не удалось перекодировать файл %1: не удалось прочитать файл: %2")
                               .arg(bad, russianFileError(probe.errorString()));
    const QString done = logMessage("windows-1251", "utf-8", good);
    // Log lines follow the list order, failure or not.
    checkLog(badFirst ? QStringList{failed, done} : QStringList{done, failed});
    QCOMPARE(m_tab->state(), Idle);
    QVERIFY(m_ui->recodeButton->isEnabled());
}

void TstRecodeFilesTab::fileThatCantBeWrittenStaysListed()
{
    // A program that is running can't be opened for writing, not even by root; it is not text
    // either, so it is refused before any backup or write is tried.
    const QString busy = filePath("busy.txt");
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), busy));
    // The copy gets owner execute permission so that it can be started.
    QVERIFY(QFile::setPermissions(busy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess running;
    // Sixty seconds outlives the batch; the process is killed right after recode().
    running.start(busy, {QStringLiteral("60")});
    if (!running.waitForStarted())
        QSKIP("can't run a program from the temporary folder");
    {
        // If the file can still be opened for writing while running, the test can't show a write
        // failure, so it stops the process and skips.
        QFile probe(busy);
        if (probe.open(QIODevice::ReadWrite)) {
            running.kill();
            running.waitForFinished();
            QSKIP("this system lets a running program's file be opened for writing");
        }
    }
    // The running file's bytes, kept to prove the batch left them alone and to find the offset the
    // log names.
    const QByteArray busyBytes = testsupport::readBytes(busy);
    const QString good = filePath("good.txt");
    const QByteArray original = encoded(kSample, "koi8-r");
    QVERIFY(makeFile(good, original));
    setCharsets("koi8-r", "utf-8");
    // Backups are on with ".bak", so the check below shows a refused file gets no backup.
    m_ui->saveOriginalCheckbox->setChecked(true);
    m_ui->originExtensionCombo->setCurrentText(".bak");
    m_tab->filesModel->setStringList({busy, good});

    const QList<DialogRequest> boxes = recode();
    running.kill();
    running.waitForFinished();

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, kSomeFailed);
    QCOMPARE(entries(), QStringList{busy});
    QCOMPARE(testsupport::readBytes(busy), busyBytes);
    QVERIFY(!QFile::exists(busy + ".bak"));
    QCOMPARE(testsupport::readBytes(good), recoded(original, "koi8-r", "utf-8"));
    // The reason names the offset of the first zero byte in the file, which
    // busyBytes.indexOf('\0') gives.
    checkLog(
        {QStringLiteral("Не удалось перекодировать файл %1: это двоичный файл, а не текст: нулевой байт по смещению %2")
             .arg(busy)
             .arg(busyBytes.indexOf('\0')),
         logMessage("koi8-r", "utf-8", good)});
}

void TstRecodeFilesTab::backup_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("extension");
    // A file already at the backup name before the batch; the batch must replace it with the
    // original bytes.
    QTest::addColumn<QByteArray>("olderBackup");  // empty: none
    QTest::addColumn<QString>("backupName");  // empty: no backup expected

    QTest::newRow(".bak") << true << ".bak" << QByteArray() << "a.txt.bak";
    QTest::newRow(".bak replacing an older one") << true << ".bak" << QByteArray("stale backup, longer") << "a.txt.bak";
    QTest::newRow("default ~") << true << "~" << QByteArray() << "a.txt~";
    // The extension is appended exactly as typed: "old" gives "a.txtold".
    QTest::newRow("no dot added") << true << "old" << QByteArray() << "a.txtold";
    // With the option off no backup is made, even though an extension is set.
    QTest::newRow("option off") << false << ".bak" << QByteArray() << "";
}

void TstRecodeFilesTab::backup()
{
    QFETCH(bool, checked);
    QFETCH(QString, extension);
    QFETCH(QByteArray, olderBackup);
    QFETCH(QString, backupName);

    const QString path = filePath("a.txt");
    const QByteArray original = encoded(kSample, "cp866");
    QVERIFY(makeFile(path, original));
    if (!olderBackup.isEmpty())
        QVERIFY(makeFile(path + extension, olderBackup));
    setCharsets("cp866", "windows-1251");
    m_ui->saveOriginalCheckbox->setChecked(checked);
    m_ui->originExtensionCombo->setCurrentText(extension);
    m_tab->filesModel->setStringList({path});

    QCOMPARE(recode().size(), 0);
    QCOMPARE(entries(), QStringList());
    QCOMPARE(testsupport::readBytes(path), recoded(original, "cp866", "windows-1251"));
    // Hidden files are listed too, so a backup name starting with a dot would still be seen; the
    // folder must hold exactly the file and its backup.
    const QStringList inFolder = QDir(filePath(QString())).entryList(QDir::Files | QDir::Hidden);
    if (backupName.isEmpty()) {
        QCOMPARE(inFolder, QStringList{"a.txt"});
        // With backups off, no status may start like the backing-up one.
        QCOMPARE(m_statuses.filter(QRegularExpression("^Создание резервной копии")), QStringList());
    } else {
        QCOMPARE(inFolder, (QStringList{"a.txt", backupName}));
        // The backup holds the original bytes, even where an older backup stood at that name.
        QCOMPARE(testsupport::readBytes(filePath(backupName)), original);
        const int backingUp = m_statuses.indexOf(kBackingUp.arg(path));
        QVERIFY(backingUp >= 0);
        // The file is read and checked first; only a file that will change gets its backup.
        QVERIFY(backingUp > m_statuses.indexOf(kRecoding.arg(path)));
    }
    QCOMPARE(m_statuses.last(), kAllDone);
    checkLog({logMessage("cp866", "windows-1251", path)});
}

void TstRecodeFilesTab::failedBackupLeavesFileAlone()
{
    // The backup name of a.txt is taken by a folder that can't be deleted: the copy can't be made.
    const QString blocked = filePath("a.txt");
    const QString free = filePath("b.txt");
    const QByteArray original = encoded(kSample, "windows-1251");
    QVERIFY(makeFile(blocked, original));
    QVERIFY(makeFile(free, original));
    // Writing a file inside "a.txt.bak" makes that name a folder that is not empty.
    QVERIFY(makeFile(blocked + ".bak/inside.txt", "keep"));
    setCharsets("windows-1251", "cp866");
    m_ui->saveOriginalCheckbox->setChecked(true);
    m_ui->originExtensionCombo->setCurrentText(".bak");
    m_tab->filesModel->setStringList({blocked, free});

    const QList<DialogRequest> boxes = recode();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, kSomeFailed);
    // The backup failure is reported, a.txt stays listed and unchanged, and the folder with its
    // file is left as it was.
    QVERIFY(m_statuses.contains(kBackupFailed.arg(blocked)));
    QCOMPARE(entries(), QStringList{blocked});
    QCOMPARE(testsupport::readBytes(blocked), original);
    QCOMPARE(testsupport::readBytes(blocked + ".bak/inside.txt"), QByteArray("keep"));
    // The run goes on with the next file.
    QCOMPARE(testsupport::readBytes(free), recoded(original, "windows-1251", "cp866"));
    // The next file still gets its normal backup with the original bytes.
    QCOMPARE(testsupport::readBytes(free + ".bak"), original);
    QCOMPARE(m_statuses.last(), kSomeFailed);
    // The line is matched only up to the reason, since that text comes from the system.
    checkLogStarts(
        {QStringLiteral("Не удалось перекодировать файл %1: не удалось создать резервную копию %1.bak: …").arg(blocked),
         logMessage("windows-1251", "cp866", free)});
}

void TstRecodeFilesTab::timesKept_data()
{
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<long>("nanoseconds");
    QTest::addColumn<bool>("withBackup");

    // The 2040 date lies beyond the range of a 32-bit time_t, so a value cut to 32 bits would fail
    // the check.
    QTest::newRow("2040 with nanoseconds")
        << QDateTime(QDate(2040, 6, 15), QTime(12, 34, 56), Qt::UTC) << 123456789L << false;
    QTest::newRow("2021 whole second") << QDateTime(QDate(2021, 3, 14), QTime(9, 5, 7), Qt::UTC) << 0L << false;
    // 999999999 is the largest valid tv_nsec; this row also makes a backup before the rewrite.
    QTest::newRow("1999 with backup") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC) << 999999999L
                                      << true;
}

void TstRecodeFilesTab::timesKept()
{
    QFETCH(QDateTime, modified);
    QFETCH(long, nanoseconds);
    QFETCH(bool, withBackup);

    const QString path = filePath("a.txt");
    const QByteArray original = encoded(kSample, "koi8-r");
    QVERIFY(makeFile(path, original));
    // An access time after the modification and change times and not a day old, so that a mount
    // with relatime doesn't move it when the file is read.
    const qint64 later = std::max<qint64>(modified.toSecsSinceEpoch(), std::time(nullptr)) + 86400;
    // Seven nanoseconds, a small non-zero value, so a time rounded to whole seconds would be seen.
    const timespec oldAccess{time_t(later), 7};
    const timespec setModified{time_t(modified.toSecsSinceEpoch()), nanoseconds};
    QVERIFY(setTimes(path, oldAccess, setModified));
    struct stat probe;
    // One read followed by a stat finds out whether this file system moves the access time on
    // reads, which picks the branch used below.
    QVERIFY(!testsupport::readBytes(path).isEmpty());
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &probe), 0);
    const bool readsMoveAccess = probe.st_atim.tv_sec != oldAccess.tv_sec || probe.st_atim.tv_nsec != oldAccess.tv_nsec;
    setCharsets("koi8-r", "utf-8");
    m_ui->saveOriginalCheckbox->setChecked(withBackup);
    m_tab->filesModel->setStringList({path});

    // Taken before the batch; where reads move the access time, the final one must be no earlier
    // than this.
    const time_t started = std::time(nullptr);
    QCOMPARE(recode().size(), 0);
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(testsupport::readBytes(path), recoded(original, "koi8-r", "utf-8"));

    // The modification time must come back to the nanosecond, not just the second.
    QCOMPARE(qint64(after.st_mtim.tv_sec), qint64(setModified.tv_sec));
    QCOMPARE(qint64(after.st_mtim.tv_nsec), qint64(setModified.tv_nsec));
    // The access time is the file system's business: where reading leaves it alone it must be
    // exactly as it was; elsewhere only the reads may have moved it on.
    if (!readsMoveAccess) {
        QCOMPARE(qint64(after.st_atim.tv_sec), qint64(oldAccess.tv_sec));
        QCOMPARE(qint64(after.st_atim.tv_nsec), qint64(oldAccess.tv_nsec));
    } else {
        QVERIFY2(after.st_atim.tv_sec >= started, qPrintable(QString::number(qint64(after.st_atim.tv_sec))));
    }
    // The access time must not have been set to the modification time.
    QVERIFY(after.st_atim.tv_sec != setModified.tv_sec || after.st_atim.tv_nsec != setModified.tv_nsec);
    checkLog({logMessage("koi8-r", "utf-8", path)});
}

void TstRecodeFilesTab::stopDuringBatch_data()
{
    QTest::addColumn<bool>("firstFails");
    QTest::newRow("first file recoded") << false;
    QTest::newRow("first file fails") << true;
}

void TstRecodeFilesTab::stopDuringBatch()
{
    QFETCH(bool, firstFails);

    QStringList paths;
    QList<QByteArray> originals;
    // Four files; when the first is to fail, f0.txt is never created, so reading it fails.
    for (int i = 0; i < 4; ++i) {
        paths.append(filePath(QString("f%1.txt").arg(i)));
        originals.append(encoded(kSample + QString::number(i), "windows-1251"));
        if (i > 0 || !firstFails)
            QVERIFY(makeFile(paths.last(), originals.last()));
    }
    setCharsets("windows-1251", "utf-8");
    m_tab->filesModel->setStringList(paths);

    // Each flag starts at the opposite of what is expected, so if the handler never runs, the
    // checks below fail.
    QList<bool> working;  // the working controls while the batch runs
    bool stopEnabled = false;
    bool listRepainted = true;
    bool stopEnabledAfterClick = true;
    bool stopped = false;
    // Runs once, on the first recoding status: it records the controls' state, then clicks Stop
    // while the batch is inside its first file.
    connect(m_tab.get(), &FileListTab::statusUpdated, this, [&](const QString &status) {
        // kRecoding filled with an empty path serves as the prefix every recoding status starts
        // with.
        if (stopped || !status.startsWith(kRecoding.arg(QString())))
            return;
        for (QWidget *control : m_ui->workingControls())
            working.append(control->isEnabled());
        stopEnabled = m_ui->stopButton->isEnabled();
        listRepainted = m_ui->filesList->updatesEnabled();
        m_ui->stopButton->click();
        stopEnabledAfterClick = m_ui->stopButton->isEnabled();
        stopped = true;
    });

    const QList<DialogRequest> boxes = recode();
    QVERIFY(stopped);
    // All eight working controls must be disabled during the batch.
    QCOMPARE(working, (QList<bool>{false, false, false, false, false, false, false, false}));
    QVERIFY(stopEnabled);
    QVERIFY(!stopEnabledAfterClick);
    // List repainting is off while the batch runs and must be on again once it ends.
    QVERIFY2(!listRepainted, "the list is repainted while the batch removes its rows");
    QVERIFY(m_ui->filesList->updatesEnabled());

    // The file in hand is finished; the batch doesn't get to the others.
    QCOMPARE(entries(), firstFails ? paths : paths.mid(1));
    for (int i = 1; i < 4; ++i)
        QCOMPARE(testsupport::readBytes(paths.at(i)), originals.at(i));
    // A stopped batch says how far it got, never that all files are done.
    if (firstFails) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(m_statuses.last(),
                 QStringLiteral("Остановлено: перекодировано 0 из 4 файлов, не удалось перекодировать: 1"));
        checkLogStarts({QStringLiteral("Не удалось перекодировать файл %1: …").arg(paths.first())});
    } else {
        QCOMPARE(testsupport::readBytes(paths.first()), recoded(originals.first(), "windows-1251", "utf-8"));
        QCOMPARE(boxes.size(), 0);
        QCOMPARE(m_statuses.last(), QStringLiteral("Остановлено: перекодировано 1 из 4 файлов"));
        checkLog({logMessage("windows-1251", "utf-8", paths.first())});
    }
    QCOMPARE(m_tab->state(), Idle);
    // The stop request must be cleared, or the next batch would stop at once.
    QVERIFY(!m_tab->stopRequested);
    // Every working control is enabled again and Stop is disabled.
    for (QWidget *control : m_ui->workingControls())
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(!m_ui->stopButton->isEnabled());
}

void TstRecodeFilesTab::sameFileUnderTwoSpellingsRecodedOnce()
{
    const QString path = filePath("a.txt");
    // "/./" names the same file in another spelling; it is listed second, so it is the one found
    // to be done already.
    const QString otherSpelling = m_dir->path() + "/files/./a.txt";
    const QByteArray original = encoded(kSample, "windows-1251");
    QVERIFY(makeFile(path, original));
    setCharsets("windows-1251", "utf-8");
    m_tab->filesModel->setStringList({path, otherSpelling});

    QCOMPARE(recode().size(), 0);
    // Both entries leave the list: the second counts as done, and the file is recoded only once,
    // so the UTF-8 bytes are not decoded again as windows-1251.
    QCOMPARE(entries(), QStringList());
    QCOMPARE(testsupport::readBytes(path), recoded(original, "windows-1251", "utf-8"));
    checkLog({logMessage("windows-1251", "utf-8", path),
              QStringLiteral("Файл %1 уже перекодирован в этом запуске под именем %2").arg(otherSpelling, path)});
}

// --- double-click -------------------------------------------------------------------------

void TstRecodeFilesTab::doubleClickSendsSourceCharset_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<int>("row");
    QTest::newRow("koi8-r, second row") << "koi8-r" << 1;
    QTest::newRow("windows-1251, first row") << "windows-1251" << 0;
    QTest::newRow("ISO 8859-5, third row") << "ISO 8859-5" << 2;
}

void TstRecodeFilesTab::doubleClickSendsSourceCharset()
{
    QFETCH(QString, charset);
    QFETCH(int, row);

    // The third path is relative, to show the path is sent as listed, not made absolute.
    const QStringList paths{filePath("a.txt"), filePath("b.txt"), "relative/c.txt"};
    m_tab->filesModel->setStringList(paths);
    m_ui->fromCharsetCombo->setCurrentIndex(m_ui->fromCharsetCombo->findText(charset));
    // The target is set to cp866, so the check below shows the signal carries the source charset,
    // not the target.
    m_ui->saveCharsetCombo->setCurrentIndex(m_ui->saveCharsetCombo->findText("cp866"));
    // The tab is sized, shown and exposed so the rows have visual rectangles for the mouse events.
    m_tab->resize(800, 500);
    m_tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));

    QSignalSpy spy(m_tab.get(), &FileListTab::recodeFile);
    doubleClickRow(m_ui->filesList, row);
    QCOMPARE(spy.count(), 1);
    // One signal with the clicked row's path and the source charset; the list itself is not
    // changed.
    QCOMPARE(spy.first(), (QList<QVariant>{paths.at(row), charset}));
    QCOMPARE(entries(), paths);
}

void TstRecodeFilesTab::doubleClickOpensFileInRecodeTextTab()
{
    const QString path = filePath("письмо.txt");
    const QByteArray bytes = encoded(QStringLiteral("Привет, мир!\nВторая строка, ЁЖИК.\n"), "koi8-r");
    QVERIFY(makeFile(path, bytes));

    // A whole main window with the test's INI path, so the double-click goes through to the
    // recode-text tab.
    MainWindow window(iniPath());
    auto *tabs = window.findChild<QTabWidget *>("tabWidget");
    QVERIFY(tabs);
    RecodeFilesTab *filesTab = window.recodeFilesTab;
    TabUi filesUi(*filesTab);
    tabs->setCurrentWidget(filesTab);
    filesUi.fromCharsetCombo->setCurrentIndex(filesUi.fromCharsetCombo->findText("koi8-r"));
    // Row 0 names a file never created; only row 1, the real file, is double-clicked.
    filesTab->filesModel->setStringList({filePath("other.txt"), path});
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    doubleClickRow(filesUi.filesList, 1);
    // The double-click switches to the recode-text tab, which shows the file decoded as koi8-r,
    // and the status bar names the file and its charset.
    QCOMPARE(tabs->currentWidget(), static_cast<QWidget *>(window.recodeTextTab));
    QTextDecoder decoder(QTextCodec::codecForName("koi8-r"));
    QCOMPARE(testsupport::formWidget<QPlainTextEdit>(*window.recodeTextTab, "fromTextEdit")->toPlainText(),
             decoder.toUnicode(bytes));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Открыт файл %1 в кодировке koi8-r").arg(path));
    // The file stays in the files tab's list after being opened.
    QCOMPARE(filesTab->filesModel->stringList(), (QStringList{filePath("other.txt"), path}));
}

// --- settings -----------------------------------------------------------------------------

void TstRecodeFilesTab::settingsSavedAndLoaded()
{
    // An empty mask and a path that doesn't exist must be stored as they are; ".old" is none of
    // the extension items.
    const QStringList state{"koi8-r", "utf-8 (BOM)", "/some/folder that/is gone", "", "false", "true", ".old"};
    m_ui->setSettingsState(state);
    QCOMPARE(m_ui->settingsState(), state);
    {
        // Scoped so that the settings object is gone before the file is read back below.
        SettingsFile settings(iniPath());
        m_tab->saveSettings(&settings);
    }

    QSettings stored(iniPath(), QSettings::IniFormat);
    stored.beginGroup("recodefiles");
    QStringList keys = stored.childKeys();
    keys.sort();
    // The group holds ten keys: the seven in settingsState and three more whose values aren't
    // checked here.
    QCOMPARE(keys,
             (QStringList{"charsetFrom", "charsetTo", "fixDeclaration", "forceSource", "mask", "originalFileExtension",
                          "path", "replaceWithLookAlikes", "saveOriginalFile", "searchInHiddenFolders"}));
    QCOMPARE(stored.value("charsetFrom").toString(), QString("koi8-r"));
    QCOMPARE(stored.value("charsetTo").toString(), QString("utf-8 (BOM)"));
    QCOMPARE(stored.value("path").toString(), QString("/some/folder that/is gone"));
    QCOMPARE(stored.value("mask").toString(), QString());
    QCOMPARE(stored.value("originalFileExtension").toString(), QString(".old"));
    const QByteArray text = testsupport::readBytes(iniPath());
    QVERIFY2(text.contains("[recodefiles]"), text.constData());
    // Booleans are stored as the words true and false in the file's text.
    QVERIFY2(text.contains("searchInHiddenFolders=false"), text.constData());
    QVERIFY2(text.contains("saveOriginalFile=true"), text.constData());

    // A fresh tab, to show that loading alone brings back the saved state.
    RecodeFilesTab restored;
    TabUi restoredUi(restored);
    {
        SettingsFile settings(iniPath());
        restored.loadSettings(&settings);
    }
    QCOMPARE(restoredUi.settingsState(), state);
    // The extension is shown as it was typed, though it is none of the items.
    QCOMPARE(restoredUi.originExtensionCombo->findText(".old"), -1);
}

void TstRecodeFilesTab::settingsDefaultsWithoutFile()
{
    // A first start finds each file's charset itself and makes files UTF-8.
    const QStringList defaults{"Определить автоматически", "utf-8", QDir::currentPath(), "*.txt", "true", "false", "~"};
    QCOMPARE(m_ui->settingsState(), defaults);
    {
        // Loading from a file that doesn't exist changes no widget and doesn't create the file.
        SettingsFile settings(iniPath());
        m_tab->loadSettings(&settings);
    }
    QCOMPARE(m_ui->settingsState(), defaults);
    QVERIFY(!QFile::exists(iniPath()));
    // "~" is the first of four extension items.
    QCOMPARE(m_ui->originExtensionCombo->itemText(0), QString("~"));
    QCOMPARE(m_ui->originExtensionCombo->count(), 4);
}

void TstRecodeFilesTab::settingsSingleKeyLoaded_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    // The column of settingsState that the key fills; every other column must keep its `before`
    // value.
    QTest::addColumn<int>("field");  // index in settingsState()
    QTest::addColumn<QString>("shown");

    QTest::newRow("charsetFrom") << "charsetFrom"
                                 << "utf-8" << 0 << "utf-8";
    // Charset names are matched with their case, so "UTF-8" is ignored and the combo keeps koi8-r.
    QTest::newRow("charsetFrom of another case ignored") << "charsetFrom"
                                                         << "UTF-8" << 0 << "koi8-r";
    // "utf-8 (BOM)" is offered only as a target, so as a source it is ignored.
    QTest::newRow("charsetFrom utf-8 (BOM) ignored") << "charsetFrom"
                                                     << "utf-8 (BOM)" << 0 << "koi8-r";
    QTest::newRow("charsetTo utf-8 (BOM)") << "charsetTo"
                                           << "utf-8 (BOM)" << 1 << "utf-8 (BOM)";
    QTest::newRow("charsetTo unknown ignored") << "charsetTo"
                                               << "latin1" << 1 << "cp866";
    QTest::newRow("path") << "path"
                          << "C:/Тексты" << 2 << "C:/Тексты";
    QTest::newRow("empty mask") << "mask"
                                << "" << 3 << "";
    QTest::newRow("mask") << "mask"
                          << "*.txt;*.csv" << 3 << "*.txt;*.csv";
    QTest::newRow("hidden on") << "searchInHiddenFolders"
                               << "true" << 4 << "true";
    QTest::newRow("backup off") << "saveOriginalFile"
                                << "false" << 5 << "false";
    QTest::newRow("extension none of the items") << "originalFileExtension"
                                                 << ".old" << 6 << ".old";
    QTest::newRow("extension empty") << "originalFileExtension"
                                     << "" << 6 << "";
    // Only the other group's key is written; nothing changes, and field 0 stays koi8-r as it was.
    QTest::newRow("other group only") << ""
                                      << "" << 0 << "koi8-r";
}

void TstRecodeFilesTab::settingsSingleKeyLoaded()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(int, field);
    QFETCH(QString, shown);

    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        // A mask in another group must not leak into this tab's mask.
        settings.setValue("removebom/mask", "*.bin");
        if (!key.isEmpty())
            settings.setValue("recodefiles/" + key, stored);
    }
    // Every other widget keeps what it shows, whatever that is.
    const QStringList before{"koi8-r", "cp866", "/start", "*.md", "false", "true", ".tmp"};
    m_ui->setSettingsState(before);
    {
        SettingsFile settings(iniPath());
        m_tab->loadSettings(&settings);
    }
    QStringList expected = before;
    // The one field the key sets gets the text expected after loading; the rest are as set before
    // loading.
    expected[field] = shown;
    QCOMPARE(m_ui->settingsState(), expected);
}

QTEST_MAIN(TstRecodeFilesTab)
#include "tst_recodefilestab.moc"
