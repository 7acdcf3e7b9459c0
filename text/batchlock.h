#pragma once

#include <QLockFile>
#include <QString>

// One batch on files at a time per user, whether the window or velquin-cli runs it: each batch
// holds this lock (AppFileLocations::lockPath) from its first file to its journal's last entry,
// since two batches at once would mix their journals and could rewrite one file twice.
// A lock left by a process that is gone (a crash, a power cut) is taken over; a running batch
// keeps its lock however long it takes.
//
//     BatchLock lock(appFileLocationsForApp().lockPath);
//     if (!lock.tryAcquire()) { show lock.refusal(); stop }
//     ... the batch ...            // released when `lock` goes
class BatchLock
{
public:
    explicit BatchLock(const QString &lockPath);
    ~BatchLock();
    BatchLock(const BatchLock &) = delete;
    BatchLock &operator=(const BatchLock &) = delete;

    // Takes the lock without waiting; false when another batch holds it or the lock file can't
    // be made, with refusal() saying which.
    bool tryAcquire();
    bool isHeld() const;
    // The last tryAcquire() failed because another batch holds the lock, not because the lock
    // file could not be made.
    bool heldByAnother() const { return m_heldByAnother; }
    void release();

    // «Уже идёт другая пакетная операция (PID 1234); дождитесь её окончания», or why the lock
    // file could not be made; empty while nothing was refused.
    QString refusal() const { return m_refusal; }

private:
    void refuseAsHeld(qint64 pid);
    bool tryLockFile();
#ifdef Q_OS_UNIX
    bool trySystemLock();
#endif

    QString m_path;
    int m_fd = -1;  // the open file that the system's lock is on
    QLockFile m_file;  // where the system has no such locks
    QString m_refusal;
    bool m_heldByAnother = false;
};
