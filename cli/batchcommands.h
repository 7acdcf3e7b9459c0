#pragma once

#include "cli/batchpaths.h"
#include "text/recodebatch.h"

#include <QStringList>

// The commands that change files in place, over the files that `paths` name and hold (see
// batchpaths.h). They print one line per file that changed (standard output) or was refused
// (standard error), then a summary; a progress line while they run when standard error is a
// terminal; and they stop after the file in hand on Ctrl+C. They return the exit status: 0 when
// every file was done or unchanged, 1 when any was refused, 128 plus the signal when stopped.
// With `dryRun` they change nothing and print what they would do with each file. A run that
// changes files takes the window's batch lock (a second batch is refused), records its changes in
// the journal that undo reads, and writes the activity log.

int runRecodeBatch(const RecodeOptions &options, const QStringList &paths, const BatchPathRules &rules, bool dryRun);
int runStripBomBatch(const QStringList &paths, const BatchPathRules &rules, bool dryRun);

// Undoes the last batch on files, whoever ran it, as undoLastBatch() does (text/undo.h), with the
// same lines, progress and stop; 1 when there was nothing to undo or a file stayed as it was.
int runUndoBatch();
