#include "text/batchlock.h"

#include "text/oserrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

bool BatchLock::tryAcquire()
{
    m_refusal.clear();
    m_heldByAnother = false;
    if (m_file.isLocked())
        return true;
    // In the user's state folder the lock's folder may not exist yet.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_file.tryLock(0))
        return true;
    if (m_file.error() == QLockFile::LockFailedError) {
        m_heldByAnother = true;
        qint64 pid = 0;
        QString host;
        QString application;
        if (m_file.getLockInfo(&pid, &host, &application))
            m_refusal = tr("Уже идёт другая пакетная операция (PID %1); дождитесь её окончания").arg(pid);
        else
            m_refusal = tr("Уже идёт другая пакетная операция; дождитесь её окончания");
    } else {
        m_refusal = tr("Не удалось создать файл блокировки %1: %2")
                        .arg(QDir::toNativeSeparators(m_path),
                             m_file.error() == QLockFile::PermissionError
                                 ? russianFileError(QStringLiteral("Permission denied"))
                                 : tr("неизвестная ошибка"));
    }
    return false;
}

void BatchLock::release()
{
    if (m_file.isLocked())
        m_file.unlock();
}
