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
