#pragma once

#include "text/batchjournal.h"
#include "text/batchoutcome.h"
#include "text/batchrun.h"

#include <QString>
#include <QVector>

struct AppFileLocations;

// How an undo went.
struct UndoReport
{
    // There was no batch to undo: no journal, an empty one, or the last operation was an undo.
    bool nothingToUndo = false;
    BatchJournalContents::Kind undoneKind = BatchJournalContents::NoBatch;
    BatchTotals totals;
    QVector<FileOutcome> outcomes;  // one per change, last change first
    // «Нечего отменять», or the summary: how many files were put back, left, refused.
    QString summary;
};

// Undoes the last batch on files, whoever ran it (the window or velquin-cli), from the journal
// at `places` (text/batchjournal.h): every file is put back byte for byte, in place (same inode),
// with its original times; a rename is renamed back. Changes are undone last first.
//   - a file whose content is no longer what the batch wrote (size or hash) is not touched, and
//     is refused with the reason; so is a rename whose old name is taken meanwhile;
//   - a file that still holds its original (its change never happened) is unchanged;
//   - a file the journal could not cover is refused with the journal's reason.
// Every outcome goes into the activity log, as a batch's do; hold an ActivityLogBatch around the
// call to keep the log open, and a BatchLock (AppFileLocations::lockPath), as for any batch.
// Once every change was looked at, the journal is replaced by an undo's, so that a second undo
// finds nothing to undo. Stopped by the observer, the journal stays: undoing again finishes the
// job (what was put back counts as unchanged then).
UndoReport undoLastBatch(const AppFileLocations &places, const BatchObserver &observer = BatchObserver());

// The same with the journal's two places given apart (for tests and tools).
UndoReport undoLastBatch(const QString &journalPath, const QString &keptFolder,
                         const BatchObserver &observer = BatchObserver());

// Whether there is a batch to undo, for enabling the menu entry and the button.
bool hasBatchToUndo(const AppFileLocations &places);
bool hasBatchToUndo(const QString &journalPath, const QString &keptFolder);
