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
class BatchSession
{
public:
    explicit BatchSession(const AppFileLocations &places);

    // Takes the lock and starts the journal of a new batch of `kind`. False when another batch
    // runs (refusal() says so); nothing has changed then. A lock or journal that can't be written
    // (a read-only state folder) does not stop the batch, as a log that can't be written doesn't,
    // but undo won't cover it: journalWarning() says why.
    bool start(BatchJournalContents::Kind kind);
    QString refusal() const { return m_lock.refusal(); }
    QString journalWarning() const;

    // Where the batch records each change before it makes it; null without a journal.
    BatchRecorder *recorder() { return m_journal.isStarted() ? &m_journal : nullptr; }
    BatchJournal &journal() { return m_journal; }

private:
    BatchLock m_lock;
    BatchJournal m_journal;
    ActivityLogBatch m_log;
    bool m_journalFailed = false;
    QString m_lockFailure;  // why the lock file could not be made
};
