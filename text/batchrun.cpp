/*
 * Runs the job on each path in order, counts each outcome by kind and tells the observer before
 * and after every file, until the paths run out or a stop is asked for.
 */
#include "text/batchrun.h"

BatchTotals runBatch(const QStringList &paths, const std::function<FileOutcome(const QString &)> &job,
                     const BatchObserver &observer)
{
    BatchTotals totals;
    totals.total = paths.size();
    for (const QString &path : paths) {
        if (observer.fileStarting)
            observer.fileStarting(path, totals.handled(), totals.total);
        const FileOutcome outcome = job(path);
        switch (outcome.kind) {
        case FileOutcome::Done:
            ++totals.done;
            break;
        case FileOutcome::Unchanged:
            ++totals.unchanged;
            break;
        case FileOutcome::Refused:
            ++totals.refused;
            break;
        }
        if (observer.fileFinished)
            observer.fileFinished(outcome, totals.handled(), totals.total);
        // Asked only while files remain, so a stop after the last file leaves stopped false; after
        // a stop, total minus handled is the number of files skipped.
        if (totals.handled() < totals.total && observer.stopRequested && observer.stopRequested()) {
            totals.stopped = true;
            break;
        }
    }
    return totals;
}
