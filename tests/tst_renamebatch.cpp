/*
 * Checks that RenameBatch renames a file whose name bytes are in another encoding to the UTF-8
 * form of that name, or refuses with a given reason. Each row creates the file with exact name
 * bytes, and for one row a second file that already holds the target name. It then compares the
 * planNameFix result with the batch outcome. FileState snapshots show that the file's content,
 * identity and time are untouched, and that any file holding the target name keeps its content.
 */
#include "text/renamebatch.h"

#include "testsupport/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using testsupport::encoded;
using testsupport::FileState;

namespace {

// Makes a file whose name is exactly `nameBytes` in `folder`, holding `content`.
bool makeFileNamed(const QString &folder, const QByteArray &nameBytes, const QByteArray &content)
{
    // The path is built from bytes rather than from a QString, so the name reaches the system
    // unchanged even when it isn't valid UTF-8.
    const QByteArray path = QFile::encodeName(folder) + '/' + nameBytes;
    // O_EXCL makes creation fail if the name exists. A clash then shows up as a false return
    // instead of an overwrite.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure, the same as an error return.
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    // close runs even after a failed write, so the descriptor is always released; the result is
    // true only when both steps succeed.
    return ::close(fd) == 0 && written;
}

}  // namespace

// Renaming files whose names are not UTF-8 to the UTF-8 form of their readable names.
class TestRenameBatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::prepareApp(); }
    void rename_data();
    void rename();
};

void TestRenameBatch::rename_data()
{
    QTest::addColumn<QByteArray>("nameBytes");
    QTest::addColumn<QString>("taken");  // a UTF-8 name that exists already; empty: none
    QTest::addColumn<QString>("renamedTo");  // empty: refused
    QTest::addColumn<QString>("reason");

    const QString document = QStringLiteral("Документ.txt");
    QTest::newRow("cp866") << encoded(document, "cp866") << QString() << document << QString();
    QTest::newRow("windows-1251") << encoded(QStringLiteral("Отчёт за год.txt"), "windows-1251") << QString()
                                  << QStringLiteral("Отчёт за год.txt") << QString();
    // A name that is already UTF-8 has nothing to convert, so it is refused with this reason.
    QTest::newRow("already UTF-8") << document.toUtf8() << QString() << QString() << "имя уже в UTF-8";
    // Another file already has the new name: it is never replaced.
    QTest::newRow("the new name is taken")
        << encoded(document, "cp866") << document << QString() << QStringLiteral("файл с именем «%1» уже есть").arg(document);
}

void TestRenameBatch::rename()
{
    QFETCH(QByteArray, nameBytes);
    QFETCH(QString, taken);
    QFETCH(QString, renamedTo);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(makeFileNamed(dir.path(), nameBytes, "content"));
    if (!taken.isEmpty())
        QVERIFY(makeFileNamed(dir.path(), taken.toUtf8(), "other"));
    // The code under test only ever gets this decoded QString, so it must map the name back to the
    // original bytes to reach the file.
    const QString path = dir.path() + QLatin1Char('/') + QFile::decodeName(nameBytes);
    // Taken before planning or renaming, so the same snapshot serves both outcomes: the file left
    // in place, or moved.
    const FileState before = FileState::of(path);
    // An empty snapshot would mean the decoded path misses the file, which would make the equality
    // checks below meaningless.
    QVERIFY(!before.bytes.isEmpty());

    // Planned before the batch runs, so the plan sees the same starting folder that the batch
    // sees.
    const NameFix plan = planNameFix(path);
    RenameBatch batch;
    const FileOutcome outcome = batch.rename(path);
    if (renamedTo.isEmpty()) {
        QCOMPARE(int(outcome.kind), int(FileOutcome::Refused));
        QCOMPARE(outcome.reason, reason);
        QCOMPARE(plan.refusal, reason);
        // On refusal the file keeps its name and all of its state.
        QVERIFY(FileState::of(path) == before);
        if (!taken.isEmpty())
            QCOMPARE(testsupport::readBytes(dir.filePath(taken)), QByteArray("other"));
        return;
    }
    QCOMPARE(int(outcome.kind), int(FileOutcome::Done));
    QCOMPARE(plan.newPath, dir.filePath(renamedTo));
    QVERIFY(!QFile::exists(path));
    // The same file under its new name: content, identity and time untouched.
    QVERIFY(FileState::of(dir.filePath(renamedTo)) == before);
    // On failure the log line itself is printed.
    QVERIFY2(outcome.logLine.contains(dir.filePath(renamedTo)), qPrintable(outcome.logLine));
}

QTEST_GUILESS_MAIN(TestRenameBatch)
#include "tst_renamebatch.moc"
