#pragma once

#include "text/batchrecorder.h"
#include "text/conversion.h"
#include "text/filetimes.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QVector>

struct AppFileLocations;

// One change of the last batch, as its journal keeps it.
struct JournalEntry
{
    enum Kind {
        Rewrite,  // new content in place; `fromCharset` → `toCharset`
        MarkRemoval,  // the UTF-8 byte-order mark taken off the front
        Rename,  // `path` renamed to `newPath`
    };
    Kind kind = Rewrite;
    QString path;
    QString newPath;  // a rename's new name
    QByteArray identity;  // "device:inode" of the file before the change, where the system has them
    QString fromCharset;
    QString toCharset;
    qint64 originalSize = -1;
    QByteArray originalHash;  // BatchRecorder::contentHash(); empty for a mark removal of a big file
    qint64 writtenSize = -1;
    QByteArray writtenHash;
    FileTimes times;  // the original's
    // The original bytes kept whole, when recoding what was written back doesn't give them.
    QString keptOriginalPath;
    // False when undo can't give the original back (too big to keep, or the copy failed);
    // `notCoveredReason` says why.
    bool covered = true;
    QString notCoveredReason;
    QDateTime recorded;
};

// The journal of the last batch, read back.
struct BatchJournalContents
{
    enum Kind { NoBatch, Recode, RemoveMark, Rename, Undo };
    Kind kind = NoBatch;  // NoBatch: no journal, or one that can't be read
    QDateTime started;
    QVector<JournalEntry> entries;  // in the order of the changes
};

// The journal of one batch: what it changed, so that undo can put every file back byte for byte
// with its times, even with backups off and after a restart. It lives at
// AppFileLocations::journalPath (JSON, one line per change, each written through to the file at
// once, before the change it records) and keeps the originals it must keep in
// AppFileLocations::journalFolder. start() replaces the previous batch's journal; hold a
// BatchLock for the whole batch, so that no other batch replaces it meanwhile.
//
// A rewrite whose written content recodes back (recodeContent(written, to, from, false)) to
// exactly the original keeps no bytes: its hashes prove it. Any other rewrite (look-alikes, a
// mark added or dropped by the way) keeps the original whole, up to kMaxKeptFileBytes a file and
// kMaxKeptTotalBytes a batch; beyond that the entry says undo does not cover the file, and
// covers() tells the batch so before it starts.
//
// No sync is forced: a crash of the program loses nothing, a power cut may lose the last entries.
class BatchJournal : public BatchRecorder
{
public:
    static constexpr qint64 kMaxKeptFileBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxKeptTotalBytes = 1024 * 1024 * 1024;

    BatchJournal(const QString &journalPath, const QString &keptFolder);
    explicit BatchJournal(const AppFileLocations &places);

    // Starts the journal of a new batch of `kind`, dropping the previous one and the originals
    // it kept. False when the journal can't be written; errorString() says why, and the batch
    // then runs without undo (or, better, tells the user first).
    bool start(BatchJournalContents::Kind kind);
    bool isStarted() const { return m_file.isOpen(); }
    // Why the journal can't be written; an entry that failed to go in closes it.
    QString errorString() const { return m_error; }

    // Whether undo will cover this rewrite, with what this batch has kept so far.
    bool covers(const QByteArray &original, const QByteArray &written, const QString &fromCharset,
                const QString &toCharset) const;
    // Whether recoding `written` back gives exactly `original`, so that nothing need be kept.
    static bool recodesBack(const QByteArray &original, const QByteArray &written, const QString &fromCharset,
                            const QString &toCharset);
    // `written` recoded back from `toCharset` into `fromCharset` (as the journal records them: a
    // UTF-8 original that had the mark is "utf-8 (BOM)"), exactly or not at all.
    static ContentRecodeResult recodeBack(const QByteArray &written, const QString &fromCharset,
                                          const QString &toCharset);

    // The bounds of the originals kept whole, smaller for tests.
    void setKeptBounds(qint64 perFile, qint64 total)
    {
        m_maxKeptFile = perFile;
        m_maxKeptTotal = total;
    }

    void recordRewrite(const QString &path, const QByteArray &original, const QByteArray &written,
                       const QString &fromCharset, const QString &toCharset, const FileTimes &times,
                       const RewriteFacts &facts = RewriteFacts()) override;
    void recordMarkRemoval(const QString &path, qint64 originalSize, const QByteArray &writtenHash,
                           const FileTimes &times, const RewriteFacts &facts = RewriteFacts()) override;
    void recordRename(const QString &oldPath, const QString &newPath) override;

    // The journal at `journalPath` as the last batch left it; a last line cut short by a crash is
    // left out (its change never began). With `maxEntries` >= 0 it stops after that many.
    static BatchJournalContents read(const QString &journalPath, const QString &keptFolder, int maxEntries = -1);
    static BatchJournalContents read(const AppFileLocations &places);

    // "device:inode" of the file at `path`: of a symbolic link's target, or with `ofLink` of the
    // link itself (a rename renames the link). Empty for a missing file.
    static QByteArray fileIdentity(const QString &path, bool ofLink = false);

private:
    void append(const JournalEntry &entry);

    QString m_path;
    QString m_folder;
    QFile m_file;
    QString m_error;
    int m_count = 0;
    qint64 m_keptBytes = 0;
    qint64 m_maxKeptFile = kMaxKeptFileBytes;
    qint64 m_maxKeptTotal = kMaxKeptTotalBytes;
};
