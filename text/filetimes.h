#pragma once

#include <QDateTime>
#include <QString>

// A file's times as the file system keeps them, taken before the file is rewritten.
struct FileTimes
{
    QDateTime created;  // null where the file system keeps none
    QDateTime lastModified;  // null for a missing file
    // The modification time to the nanosecond since 1970, where the platform reports it.
    bool hasExactModified = false;
    qint64 lastModifiedNsecs = 0;
};

FileTimes readFileTimes(const QString &path);

// Gives a rewritten file back its modification time (exactly, not cut to seconds) and, where
// the platform lets it be set, its creation time; the access time is left alone. Times that
// can't be set are silently left as the rewrite made them.
void restoreFileTimes(const QString &path, const FileTimes &times);

// Makes the C library read the local time zone once for the whole run. With TZ unset it looks at
// /etc/localtime again at every conversion to local time: a batch makes three or more per file
// (the file's times, the journal, the log's time stamp). Naming that same file in TZ gives the
// same times; a change of the system's zone is then seen at the next start. Call it first thing
// in main(), before any thread.
void readLocalTimeZoneOnce();
