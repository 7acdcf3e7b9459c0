// One batch at a time per user: a second lock is refused with the holder's PID, within one
// process and from another one, and a lock left by a process that died is taken over.

#include "text/batchlock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Set in a copy of this test that holds the lock until told how to end.
const char kHolderVariable[] = "VELQUIN_TEST_LOCK_HOLDER";

}  // namespace

class TestBatchLock : public QObject
{
    Q_OBJECT

private slots:
    void secondLockInOneProcess();
    void lockHeldByAnotherProcess_data();
    void lockHeldByAnotherProcess();
    void folderMadeOnFirstUse();
    void lockOfQLockFileRespected();
};

void TestBatchLock::secondLockInOneProcess()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("velquin.lock"));

    BatchLock first(path);
    QVERIFY(first.tryAcquire());
    QVERIFY(first.refusal().isEmpty());
    {
        BatchLock second(path);
        QVERIFY(!second.tryAcquire());
        QCOMPARE(second.refusal(),
                 QStringLiteral("Уже идёт другая пакетная операция (PID %1); дождитесь её окончания")
                     .arg(QCoreApplication::applicationPid()));
        QVERIFY(!second.isHeld());
    }
    // The refused lock, going, leaves the holder's lock alone.
    QVERIFY(first.isHeld());
    QVERIFY(QFileInfo::exists(path));
    BatchLock third(path);
    QVERIFY(!third.tryAcquire());

    first.release();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(third.tryAcquire());
}

void TestBatchLock::lockHeldByAnotherProcess_data()
{
    QTest::addColumn<QString>("ending");  // how the holder ends: "release", "crash"

    QTest::newRow("holder ends its batch") << "release";
    QTest::newRow("holder dies holding it") << "crash";
}

void TestBatchLock::lockHeldByAnotherProcess()
{
    const QString holderPath = qEnvironmentVariable(kHolderVariable);
    if (!holderPath.isEmpty()) {
        // The copy started below: hold the lock, say so, and end as the parent says.
        BatchLock lock(holderPath);
        if (!lock.tryAcquire())
            QFAIL(qPrintable(lock.refusal()));
        QTextStream(stdout) << "held" << Qt::endl;
        QFile input;
        QVERIFY(input.open(stdin, QIODevice::ReadOnly));
        const QByteArray order = input.readLine().trimmed();
        if (order == "crash")
            std::raise(SIGKILL);  // no handler runs, nothing is released
        return;
    }

    QFETCH(QString, ending);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("velquin.lock"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kHolderVariable), path);
    QProcess holder;
    holder.setProcessEnvironment(environment);
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("lockHeldByAnotherProcess:") + QString::fromLatin1(QTest::currentDataTag())});
    QVERIFY(holder.waitForStarted(30000));
    // The copy's own test output comes first.
    for (bool held = false; !held;) {
        while (!holder.canReadLine())
            QVERIFY2(holder.waitForReadyRead(30000), "the holder never took the lock");
        held = holder.readLine().trimmed() == "held";
    }

    BatchLock lock(path);
    QVERIFY(!lock.tryAcquire());
    QCOMPARE(
        lock.refusal(),
        QStringLiteral("Уже идёт другая пакетная операция (PID %1); дождитесь её окончания").arg(holder.processId()));

    holder.write(ending.toLatin1() + '\n');
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(30000));
    if (ending == QLatin1String("crash")) {
        QCOMPARE(holder.exitStatus(), QProcess::CrashExit);
        // The dead holder's lock file is still there, and is taken over.
        QVERIFY(QFileInfo::exists(path));
    } else {
        QCOMPARE(holder.exitStatus(), QProcess::NormalExit);
        QCOMPARE(holder.exitCode(), 0);
    }
    QVERIFY2(lock.tryAcquire(), qPrintable(lock.refusal()));
    QVERIFY(lock.isHeld());
}

void TestBatchLock::folderMadeOnFirstUse()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("state/velquin/velquin.lock"));
    BatchLock lock(path);
    QVERIFY2(lock.tryAcquire(), qPrintable(lock.refusal()));
    QVERIFY(QFileInfo::exists(path));
}

// A batch of an earlier Velquin, which locked with QLockFile, still keeps this one out; once it
// ends, the lock is this one's.
void TestBatchLock::lockOfQLockFileRespected()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("velquin.lock"));
    QLockFile earlier(path);
    QVERIFY(earlier.tryLock(0));
    BatchLock lock(path);
    QVERIFY(!lock.tryAcquire());
    QCOMPARE(lock.refusal(),
             QStringLiteral("Уже идёт другая пакетная операция (PID %1); дождитесь её окончания")
                 .arg(QCoreApplication::applicationPid()));
    earlier.unlock();
    QVERIFY2(lock.tryAcquire(), qPrintable(lock.refusal()));
    // And the other way round: QLockFile sees this lock as held.
    QLockFile later(path);
    QVERIFY(!later.tryLock(0));
    lock.release();
    QVERIFY(later.tryLock(0));
}

QTEST_GUILESS_MAIN(TestBatchLock)
#include "tst_batchlock.moc"
