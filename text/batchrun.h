#pragma once

#include "text/batchoutcome.h"

#include <QStringList>

#include <functional>

// How a batch run went.
struct BatchTotals
{
    int total = 0;  // files given
    int done = 0;
    int unchanged = 0;
    int refused = 0;
    bool stopped = false;  // stopped with files left to do

    int handled() const { return done + unchanged + refused; }
};

// What a batch run tells its caller, and how the caller stops it.
struct BatchObserver
{
    // Before a file is worked on: how many are handled so far, of how many.
    std::function<void(const QString &path, int handled, int total)> fileStarting;
    std::function<void(const FileOutcome &outcome, int handled, int total)> fileFinished;
    // Asked after each file; true ends the run there (Stop, Ctrl+C).
    std::function<bool()> stopRequested;
};

// Runs `job` over `paths` in order, reporting each outcome.
BatchTotals runBatch(const QStringList &paths, const std::function<FileOutcome(const QString &path)> &job,
                     const BatchObserver &observer);
