#pragma once

#include "text/contenthash.h"
#include "text/filetimes.h"

#include <QByteArray>
#include <QString>

// What the batch already knows of a rewrite, so that the record needn't find it out again.
struct RewriteFacts
{
    QByteArray identity;  // the file's identity as read (BatchJournal::fileIdentity); empty: unknown
    // `written` is `original` recoded character for character through the charset tables (no
    // look-alikes, no declaration rewritten), so recoding it back gives `original`. Undo still
    // checks the original's hash, so a wrong claim costs the undo of that file, not its bytes.
    bool characterForCharacter = false;
};

// Where a batch tells what it is about to change, so that the change can be undone later. The
// batch calls it before it writes, so a crash in the middle leaves nothing unrecorded; undo
// tells a file that was never written (it still holds the original) from one that was.
class BatchRecorder
{
public:
    // The hash that proves a file's content: of what was written, to see that nobody changed the
    // file since, and of the original, to see that undo gives it back. It guards against changes
    // made by people and programs, not against an attacker (who could write the file anyway), and
    // SHA-1 is three to four times faster than SHA-256, which would cost a batch of small files
    // more than its own work.
    static constexpr const char *kContentHashName = "sha1";
    static QByteArray contentHash(const QByteArray &content) { return ContentHasher::hash(content); }

    virtual ~BatchRecorder() = default;

    // `path` is about to hold `written` instead of `original`, read in `fromCharset` and written
    // in `toCharset` (catalogue names; "utf-8 (BOM)" for a removed or added mark); it had `times`.
    virtual void recordRewrite(const QString &path, const QByteArray &original, const QByteArray &written,
                               const QString &fromCharset, const QString &toCharset, const FileTimes &times,
                               const RewriteFacts &facts = RewriteFacts()) = 0;

    // `path`, `originalSize` bytes long, is about to lose its leading UTF-8 byte-order mark, for
    // when its content is not held whole: `writtenHash` (contentHash()) is the hash of everything
    // after the mark, which is what the file will hold. It had `times`.
    virtual void recordMarkRemoval(const QString &path, qint64 originalSize, const QByteArray &writtenHash,
                                   const FileTimes &times, const RewriteFacts &facts = RewriteFacts())
    {
        Q_UNUSED(path);
        Q_UNUSED(originalSize);
        Q_UNUSED(writtenHash);
        Q_UNUSED(times);
        Q_UNUSED(facts);
    }

    // The file or folder at `oldPath` is about to be renamed to `newPath`.
    virtual void recordRename(const QString &oldPath, const QString &newPath)
    {
        Q_UNUSED(oldPath);
        Q_UNUSED(newPath);
    }
};
