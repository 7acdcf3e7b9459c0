#include "text/batchsession.h"

#include "text/oserrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

BatchSession::BatchSession(const AppFileLocations &places)
    : m_journalPath(places.journalPath)
    , m_lock(places.lockPath)
    , m_journal(places)
{
}

bool BatchSession::start(BatchJournalContents::Kind kind)
{
    m_kind = kind;
    if (!m_lock.tryAcquire()) {
        if (m_lock.heldByAnother())
            return false;
        // Without the lock another batch could replace the journal meanwhile, so none is written.
        m_failure = m_lock.refusal();
        m_journalFailed = true;
        return true;
    }
    // Whether the journal can be written is known now, before any file changes; it is opened
    // without cutting it, so the last batch's journal stays until this batch changes a file.
    QDir().mkpath(QFileInfo(m_journalPath).absolutePath());
    QFile probe(m_journalPath);
    if (!probe.open(QIODevice::Append)) {
        m_failure = russianFileError(probe.errorString());
        m_journalFailed = true;
    }
    return true;
}

QString BatchSession::journalWarning() const
{
    if (!m_journalFailed)
        return QString();
    return QCoreApplication::translate("BatchSession",
                                       "журнал для отмены не удалось записать (%1): эту операцию "
                                       "отменить не получится")
        .arg(m_failure);
}

bool BatchSession::journalStarted()
{
    if (m_journal.isStarted())
        return true;
    if (m_journalFailed)
        return false;
    // Started once: closed since, an entry failed to go in, and starting again would drop the
    // entries of the files changed so far.
    if (m_journalBegun) {
        m_failure = m_journal.errorString();
        m_journalFailed = true;
        return false;
    }
    m_journalBegun = true;
    if (!m_journal.start(m_kind)) {
        m_failure = m_journal.errorString();
        m_journalFailed = true;
        return false;
    }
    return true;
}

void BatchSession::recordRewrite(const QString &path, const QByteArray &original, const QByteArray &written,
                                 const QString &fromCharset, const QString &toCharset, const FileTimes &times,
                                 const RewriteFacts &facts)
{
    if (journalStarted())
        m_journal.recordRewrite(path, original, written, fromCharset, toCharset, times, facts);
}

void BatchSession::recordMarkRemoval(const QString &path, qint64 originalSize, const QByteArray &writtenHash,
                                     const FileTimes &times, const RewriteFacts &facts)
{
    if (journalStarted())
        m_journal.recordMarkRemoval(path, originalSize, writtenHash, times, facts);
}

void BatchSession::recordRename(const QString &oldPath, const QString &newPath)
{
    if (journalStarted())
        m_journal.recordRename(oldPath, newPath);
}
