#include "text/batchlock.h"

#include "text/oserrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("BatchLock", text);
}

}  // namespace

BatchLock::BatchLock(const QString &lockPath)
    : m_path(lockPath)
    , m_file(lockPath)
{
    // Only a dead holder makes a lock stale: a batch over a big folder may run for hours.
    m_file.setStaleLockTime(0);
}

BatchLock::~BatchLock()
{
    release();
}

bool BatchLock::isHeld() const
{
    return m_fd >= 0 || m_file.isLocked();
}

bool BatchLock::tryLockFile()
{
    if (m_file.tryLock(0))
        return true;
    if (m_file.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        refuseAsHeld(m_file.getLockInfo(&pid, &host, &application) ? pid : 0);
    } else {
        m_refusal = tr("Не удалось создать файл блокировки %1: %2")
                        .arg(QDir::toNativeSeparators(m_path),
                             m_file.error() == QLockFile::PermissionError
                                 ? russianFileError(QStringLiteral("Permission denied"))
                                 : tr("неизвестная ошибка"));
    }
    return false;
}

void BatchLock::refuseAsHeld(qint64 pid)
{
    m_heldByAnother = true;
    m_refusal = pid > 0 ? tr("Уже идёт другая пакетная операция (PID %1); дождитесь её окончания").arg(pid)
                        : tr("Уже идёт другая пакетная операция; дождитесь её окончания");
}

#ifdef Q_OS_UNIX

// The lock is the system's lock on the open file (flock), which goes with its holder whatever
// way that ends: no process ID to judge, and no write forced to the disk first, which under a
// busy disk cost a batch a tenth of a second before its first file. The file says who holds it,
// in the lines QLockFile writes: process ID, program, host. A file system without such locks
// (an NFS mount without its lock service) gets QLockFile's lock instead.

bool BatchLock::trySystemLock()
{
    const QByteArray name = QFile::encodeName(m_path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Made here, or left by a holder that died or is running.
        bool made = true;
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT)
                continue;  // removed by its holder meanwhile
        }
        if (fd < 0) {
            m_refusal = tr("Не удалось создать файл блокировки %1: %2")
                            .arg(QDir::toNativeSeparators(m_path), systemErrorText(errno));
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            char text[64] = {};
            const ssize_t count = error == EWOULDBLOCK ? ::pread(fd, text, sizeof text - 1, 0) : -1;
            ::close(fd);
            if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
                // QLockFile makes the file itself, and takes an empty one for a holder's.
                if (made)
                    ::unlink(name.constData());
                return tryLockFile();
            }
            if (error != EWOULDBLOCK) {
                m_refusal = tr("Не удалось создать файл блокировки %1: %2")
                                .arg(QDir::toNativeSeparators(m_path), systemErrorText(error));
                return false;
            }
            refuseAsHeld(count > 0 ? QByteArray(text).split('\n').value(0).toLongLong() : 0);
            return false;
        }
        // A holder that was just releasing it removed the file this lock is on: that lock
        // guards nothing, so the file at the path is tried again.
        struct stat opened;
        struct stat atPath;
        if (::fstat(fd, &opened) == 0 && ::stat(name.constData(), &atPath) == 0 && opened.st_dev == atPath.st_dev &&
            opened.st_ino == atPath.st_ino) {
            const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, holder.constData(), size_t(holder.size()), 0) < 0) {
                // Who holds it is for the message of a refused batch only; the lock holds anyway.
            }
            m_fd = fd;
            return true;
        }
        ::close(fd);
    }
    refuseAsHeld(0);
    return false;
}

void BatchLock::release()
{
    if (m_fd >= 0) {
        // Removed while still held, so that a batch that opens it next finds it gone, not free.
        ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_file.isLocked())
        m_file.unlock();
}

#else

void BatchLock::release()
{
    if (m_file.isLocked())
        m_file.unlock();
}

#endif

bool BatchLock::tryAcquire()
{
    m_refusal.clear();
    m_heldByAnother = false;
    if (isHeld())
        return true;
    // In the user's state folder the lock's folder may not exist yet.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
#ifdef Q_OS_UNIX
    return trySystemLock();
#else
    return tryLockFile();
#endif
}
