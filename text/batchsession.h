#pragma once

#include "text/activitylog.h"
#include "text/apppaths.h"
#include "text/batchjournal.h"
#include "text/batchlock.h"

#include <QString>

// What every batch on files holds while it runs, in the window and in velquin-cli alike: the
// lock that keeps a second batch from starting, the activity log kept open, and the journal
// that undo reads afterwards.
//
//     BatchSession session(appFileLocationsForApp());
//     if (!session.start(BatchJournalContents::Recode)) { show session.refusal(); stop }
//     batch.setRecorder(session.recorder());
//
// The journal of the batch replaces the last one only at the batch's first change, so a batch
// that changes nothing (every file refused, or already as asked) leaves the last one to undo.
class BatchSession : private BatchRecorder
{
public:
    explicit BatchSession(const AppFileLocations &places);

    // Takes the lock for a new batch of `kind`. False when another batch runs (refusal() says
    // so); nothing has changed then. A lock or journal that can't be written (a read-only state
    // folder) does not stop the batch, as a log that can't be written doesn't, but undo won't
    // cover it: journalWarning() says why.
    bool start(BatchJournalContents::Kind kind);
    QString refusal() const { return m_lock.refusal(); }
    QString journalWarning() const;

    // Where the batch records each change before it makes it; null without a journal.
    BatchRecorder *recorder() { return m_journalFailed ? nullptr : this; }

private:
    void recordRewrite(const QString &path, const QByteArray &original, const QByteArray &written,
                       const QString &fromCharset, const QString &toCharset, const FileTimes &times,
                       const RewriteFacts &facts = RewriteFacts()) override;
    void recordMarkRemoval(const QString &path, qint64 originalSize, const QByteArray &writtenHash,
                           const FileTimes &times, const RewriteFacts &facts = RewriteFacts()) override;
    void recordRename(const QString &oldPath, const QString &newPath) override;
    // Starts the journal at the first change; false when it can't be written.
    bool journalStarted();

    QString m_journalPath;
    BatchLock m_lock;
    BatchJournal m_journal;
    ActivityLogBatch m_log;
    BatchJournalContents::Kind m_kind = BatchJournalContents::NoBatch;
    bool m_journalFailed = false;
    bool m_journalBegun = false;
    QString m_failure;  // why the journal or the lock could not be written
};
