// The activity log: one time-stamped UTF-8 line per entry, only ever appended, and a log that
// can't be written costs nothing but the entry.

#include "text/activitylog.h"
#include "testsupport/testsupport.h"
#include "text/appglobals.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// One whole line: the stamp, the message, the line break and nothing after it. The digits are
// ASCII ones: \\d would also take the digits of other scripts.
const QRegularExpression kLine(
    QStringLiteral("^\\[([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2})\\] (.*)\\n\\z"));

// Set in a copy of this test started to write one entry under another system locale.
const char kChildLogVariable[] = "VELQUIN_TEST_CHILD_LOG";

// How many descriptors of this process have `path` open; -1 where that can't be seen.
int openCount(const QString &path)
{
#ifdef Q_OS_LINUX
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            ++count;
    }
    return count;
#else
    Q_UNUSED(path);
    return -1;
#endif
}

// The file's lines, each with its line break.
QStringList linesOf(const QByteArray &bytes)
{
    QStringList lines;
    const QString text = QString::fromUtf8(bytes);
    int start = 0;
    while (start < text.size()) {
        const int end = text.indexOf(QLatin1Char('\n'), start);
        const int next = end < 0 ? text.size() : end + 1;
        lines << text.mid(start, next - start);
        start = next;
    }
    return lines;
}

}  // namespace

class TestActivityLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lineFormat_data();
    void lineFormat();
    void firstEntryCreatesTheFile();
    void appendsAfterExistingContent();
    void utf8WithoutMark();
    void unwritableLogDroppedSilently_data();
    void unwritableLogDroppedSilently();
    void emptyPathDroppedSilently();
    void logRemovedOrReplacedMeanwhile();
    void logRemovedDuringABatch();
    void batchKeepsTheLogOpenAndEachLineOnDisk();
    void stampIgnoresTheSystemLocale_data();
    void stampIgnoresTheSystemLocale();

private:
    QString logPath() const { return m_dir->filePath(QStringLiteral("velquin.log")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestActivityLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    testsupport::prepareApp(logPath());
}

void TestActivityLog::cleanup()
{
    // A test run by an ordinary user may have closed the folder to themselves.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_dir.reset();
}

void TestActivityLog::lineFormat_data()
{
    QTest::addColumn<QString>("message");

    QTest::newRow("plain") << QStringLiteral("message");
    QTest::newRow("placeholders stay as given") << QStringLiteral("100% готово, %1 и %2 не заменяются");
    QTest::newRow("empty message") << QString();
    QTest::newRow("batch line") << QStringLiteral("Изменена кодировка с cp866 на utf-8, файл: /tmp/a b.txt");
    // Where the bytes of a character grow in number: 1, 2 and 3 bytes, and 4 for a pair.
    QTest::newRow("edges of UTF-8's lengths") << QString(QChar(0x7F)) + QChar(0x80) + QChar(0x7FF) + QChar(0x800) +
            QChar(0xD7FF) + QChar(0xE000) + QChar(0xFFFD) + QChar(0xFFFF);
    QTest::newRow("scripts") << QStringLiteral("Café жёлтый 中文 € ✓");
    QTest::newRow("surrogate pair") << QStringLiteral("файл 📄.txt перекодирован");
}

void TestActivityLog::lineFormat()
{
    QFETCH(QString, message);

    // Seconds are what the stamp shows; the entry's must lie between these two.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    writeLog(message);
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1000);

    const QString content = QString::fromUtf8(testsupport::readBytes(logPath()));
    const QRegularExpressionMatch match = kLine.match(content);
    QVERIFY2(match.hasMatch(), qPrintable(content));
    QCOMPARE(match.captured(2), message);
    const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVERIFY2(stamp.isValid(), qPrintable(match.captured(1)));
    QVERIFY2(stamp >= before && stamp <= after, qPrintable(match.captured(1)));
}

void TestActivityLog::firstEntryCreatesTheFile()
{
    QVERIFY(!QFileInfo::exists(logPath()));
    writeLog(QStringLiteral("первая запись"));
    QVERIFY(QFileInfo::exists(logPath()));
    QCOMPARE(linesOf(testsupport::readBytes(logPath())).size(), 1);
}

void TestActivityLog::appendsAfterExistingContent()
{
    const QByteArray earlier = "[2021-03-14 09:05:07] earlier entry\nno line break at the end";
    QVERIFY(testsupport::writeBytes(logPath(), earlier));

    writeLog(QStringLiteral("second"));
    writeLog(QStringLiteral("third"));

    const QByteArray bytes = testsupport::readBytes(logPath());
    QVERIFY(bytes.startsWith(earlier));
    const QStringList added = linesOf(bytes.mid(earlier.size()));
    QCOMPARE(added.size(), 2);
    const QRegularExpressionMatch second = kLine.match(added.at(0));
    const QRegularExpressionMatch third = kLine.match(added.at(1));
    QVERIFY2(second.hasMatch(), qPrintable(added.at(0)));
    QVERIFY2(third.hasMatch(), qPrintable(added.at(1)));
    QCOMPARE(second.captured(2), QStringLiteral("second"));
    QCOMPARE(third.captured(2), QStringLiteral("third"));
}

void TestActivityLog::utf8WithoutMark()
{
    const QString message = QStringLiteral("Удаление BOM у файла /tmp/тест.txt: Заголовок BOM успешно удалён");
    writeLog(message);
    writeLog(message);

    const QByteArray bytes = testsupport::readBytes(logPath());
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.startsWith('['));
    const QByteArray encoded = message.toUtf8() + '\n';
    QCOMPARE(bytes.count(encoded), 2);
    // Each line is its stamp and the message: nothing else was encoded.
    QCOMPARE(bytes.size(), 2 * (22 + encoded.size()));
}

void TestActivityLog::unwritableLogDroppedSilently_data()
{
    QTest::addColumn<bool>("logExists");

    QTest::newRow("read-only folder, no log yet") << false;
    QTest::newRow("read-only log") << true;
}

void TestActivityLog::unwritableLogDroppedSilently()
{
    QFETCH(bool, logExists);
    const QByteArray earlier = "[2021-03-14 09:05:07] earlier entry\n";
    if (logExists) {
        QVERIFY(testsupport::writeBytes(logPath(), earlier));
        QVERIFY(QFile::setPermissions(logPath(), QFile::ReadOwner | QFile::ReadOther));
    }
    // Readable and searchable by everyone, writable by its owner only: root, whom the child drops,
    // or nobody at all when an ordinary user runs the test.
    const QFile::Permissions open =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(m_dir->path(), testsupport::runningAsRoot() ? open : open & ~QFile::WriteOwner));
    const QStringList entriesBefore =
        QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    testsupport::ChildOptions options;
    options.dropPrivileges = true;
    const int code = testsupport::runInChild(options, []() {
        writeLog(QStringLiteral("lost entry"));
        writeLog(QStringLiteral("another lost entry"));
        return 0;
    });
    QCOMPARE(code, 0);

    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entriesBefore);
    if (logExists)
        QCOMPARE(testsupport::readBytes(logPath()), earlier);
    else
        QVERIFY(!QFileInfo::exists(logPath()));
}

void TestActivityLog::logRemovedOrReplacedMeanwhile()
{
    // The log stays open between the lines of a batch; a log that the user removed or
    // replaced meanwhile must get the next line, not a file nobody can see any more.
    writeLog(QStringLiteral("first"));
    QCOMPARE(linesOf(testsupport::readBytes(logPath())).size(), 1);
    QVERIFY(QFile::remove(logPath()));
    writeLog(QStringLiteral("second"));
    QStringList lines = linesOf(testsupport::readBytes(logPath()));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.at(0).endsWith(QLatin1String("second\n")));

    const QString replacement = m_dir->filePath(QStringLiteral("other.log"));
    QVERIFY(testsupport::writeBytes(replacement, "[2021-03-14 09:05:07] kept\n"));
    QVERIFY(QFile::remove(logPath()));
    QVERIFY(QFile::rename(replacement, logPath()));
    writeLog(QStringLiteral("third"));
    lines = linesOf(testsupport::readBytes(logPath()));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(1).endsWith(QLatin1String("third\n")));
}

void TestActivityLog::logRemovedDuringABatch()
{
    // A batch writes a line per file and looks at the log's path only now and then, not for each
    // line; a log removed in the middle of it still gets the lines written after that look.
    ActivityLogBatch batch;
    writeLog(QStringLiteral("first"));
    QVERIFY(QFile::remove(logPath()));
    QThread::msleep(200);
    writeLog(QStringLiteral("second"));
    const QStringList lines = linesOf(testsupport::readBytes(logPath()));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.at(0).endsWith(QLatin1String("second\n")));
}

void TestActivityLog::batchKeepsTheLogOpenAndEachLineOnDisk()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the open files from /proc");
#endif
    {
        ActivityLogBatch batch;
        for (int i = 1; i <= 3; ++i) {
            writeLog(QStringLiteral("файл %1").arg(i));
            // Another reader sees the line at once: a crash now would lose nothing.
            const QStringList lines = linesOf(testsupport::readBytes(logPath()));
            QCOMPARE(lines.size(), i);
            QVERIFY(lines.last().endsWith(QStringLiteral("файл %1\n").arg(i)));
            QCOMPARE(openCount(logPath()), 1);
        }
        {
            ActivityLogBatch nested;
            writeLog(QStringLiteral("вложенный"));
        }
        // The inner batch's end doesn't close the outer one's log.
        QCOMPARE(openCount(logPath()), 1);
    }
    QCOMPARE(openCount(logPath()), 0);
    QCOMPARE(linesOf(testsupport::readBytes(logPath())).size(), 4);
}

void TestActivityLog::emptyPathDroppedSilently()
{
    AppGlobals::instance()->logFilePath.clear();
    const QString oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    writeLog(QStringLiteral("nowhere"));
    QVERIFY(QDir::setCurrent(oldCurrent));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestActivityLog::stampIgnoresTheSystemLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("Arabic") << "ar_EG.UTF-8";
    QTest::newRow("Persian") << "fa_IR.UTF-8";
    QTest::newRow("Russian") << "ru_RU.UTF-8";
}

void TestActivityLog::stampIgnoresTheSystemLocale()
{
    const QString childLog = qEnvironmentVariable(kChildLogVariable);
    if (!childLog.isEmpty()) {
        // The copy started below: write the entry and leave the checks to the parent.
        AppGlobals::instance()->logFilePath = childLog;
        writeLog(QStringLiteral("entry"));
        return;
    }

    QFETCH(QString, locale);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), locale);
    environment.insert(QStringLiteral("LANG"), locale);
    environment.insert(QString::fromLatin1(kChildLogVariable), logPath());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("stampIgnoresTheSystemLocale:") + QString::fromLatin1(QTest::currentDataTag())});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);

    const QString content = QString::fromUtf8(testsupport::readBytes(logPath()));
    const QRegularExpressionMatch match = kLine.match(content);
    QVERIFY2(match.hasMatch(), qPrintable(content));
    QCOMPARE(match.captured(2), QStringLiteral("entry"));
}

QTEST_GUILESS_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
