#pragma once

#include <QString>

// Appends one time-stamped line to the activity log (UTF-8, no byte-order mark). File names in
// the message that are not UTF-8 are written readably (text/readablenames.h).
// A log that can't be opened drops the entry silently; nothing is ever reported.
void writeLog(const QString &message);

// Keeps the log open while it lives, for a batch that writes a line per file: the tab or
// velquin-cli holds one for the whole batch, and the log is opened once instead of once a line.
// Each line is still written through at once, so a crash loses none of them. Without one, a
// line opens the log, and the log closes again once no line has come for a moment.
// Nests; the log closes when the last one goes.
class ActivityLogBatch
{
public:
    ActivityLogBatch();
    ~ActivityLogBatch();
    ActivityLogBatch(const ActivityLogBatch &) = delete;
    ActivityLogBatch &operator=(const ActivityLogBatch &) = delete;
};
