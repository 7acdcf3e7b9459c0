#include "text/batchsession.h"

#include <QCoreApplication>

BatchSession::BatchSession(const AppFileLocations &places)
    : m_lock(places.lockPath)
    , m_journal(places)
{
}

bool BatchSession::start(BatchJournalContents::Kind kind)
{
    if (!m_lock.tryAcquire()) {
        if (m_lock.heldByAnother())
            return false;
        m_lockFailure = m_lock.refusal();
    }
    // Without the lock another batch could replace the journal meanwhile, so none is written.
    m_journalFailed = !m_lockFailure.isEmpty() || !m_journal.start(kind);
    return true;
}

QString BatchSession::journalWarning() const
{
    if (!m_journalFailed && m_journal.errorString().isEmpty())
        return QString();
    const QString why = m_lockFailure.isEmpty() ? m_journal.errorString() : m_lockFailure;
    return QCoreApplication::translate("BatchSession", "журнал для отмены не удалось записать (%1): эту операцию "
                                                       "отменить не получится")
        .arg(why);
}
