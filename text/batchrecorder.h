#pragma once

#include "text/filetimes.h"

#include <QByteArray>
#include <QString>

// Where a batch tells what it is about to change, so that the change can be undone later. The
// batch calls it before it writes, so a crash in the middle leaves nothing unrecorded; undo
// tells a file that was never written (it still holds the original) from one that was.
class BatchRecorder
{
public:
    virtual ~BatchRecorder() = default;

    // `path` is about to hold `written` instead of `original`, read in `fromCharset` and written
    // in `toCharset` (catalogue names; "utf-8 (BOM)" for a removed or added mark); it had `times`.
    virtual void recordRewrite(const QString &path, const QByteArray &original, const QByteArray &written,
                               const QString &fromCharset, const QString &toCharset, const FileTimes &times) = 0;

    // The file or folder at `oldPath` is about to be renamed to `newPath`.
    virtual void recordRename(const QString &oldPath, const QString &newPath)
    {
        Q_UNUSED(oldPath);
        Q_UNUSED(newPath);
    }
};
