#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "text/filetimes.h"

#include <memory>

class QTemporaryFile;

// Replaces a file's content in place, so the file stays itself: same inode, owner,
// permissions and hard links, and a symbolic link keeps pointing at the rewritten target.
// Before the first byte is overwritten the original content is kept (in memory, or for big
// files in a hidden copy next to it); any failure of a write, the final cut or the close puts
// the original bytes back and reports the device's error. No sync is forced: a power cut in
// the middle of a rewrite can leave that one file partly rewritten.
class InPlaceRewrite
{
public:
    explicit InPlaceRewrite(const QString &path);
    ~InPlaceRewrite();

    // Up to this size the original content is simply kept in memory; a bigger file is copied
    // aside first. Settable so that tests can take the copy's paths with small files.
    static constexpr qint64 kDefaultKeepInMemoryBytes = 64 * 1024 * 1024;
    static void setKeepInMemoryLimit(qint64 bytes);
    static qint64 keepInMemoryLimit();

    // Keeps an original bigger than `bytes` in a copy next to the file, whatever the limit
    // above; when that copy can't be made the rewrite fails instead of holding the original in
    // memory. For rewrites in bounded memory.
    void keepOriginalInCopyAbove(qint64 bytes) { m_memoryBound = bytes; }
    // Keeps the original now, before anything is written; false when it can't be kept (the
    // file is then closed, untouched).
    bool keepOriginalNow() { return !m_finished && keepOriginal(); }
    // The copy of the original next to the file, when there is one.
    QString originalCopyPath() const;

    // Opens the file for reading and writing without emptying it; a missing file is created,
    // and removed again when the rewrite fails.
    bool open();
    // Opens a file that must exist: a missing one (or a dangling symbolic link) is not made, and
    // wasMissing() then says so.
    bool openExisting();
    bool wasMissing() const { return m_missing; }
    // What the file was when it was opened: its times and its size.
    const FileTimes &originalTimes() const { return m_originalTimes; }
    qint64 originalSize() const { return m_originalSize; }
    // Opens the file that the caller has just read whole: `identity` (BatchJournal::fileIdentity),
    // `size` bytes, with `times`. A file that is no longer that one (replaced, grown, shrunk or
    // changed since the read) is refused with nothing written, since the new content was made
    // from the old. Needs no stat of its own before the open.
    bool openAsRead(const QByteArray &identity, qint64 size, const FileTimes &times);
    QFile &file() { return m_file; }

    // Hands over the whole original content the caller has already read, so it needn't be kept twice.
    // The new content is then written from the beginning of the file again.
    void setOriginal(const QByteArray &content);

    // Writes the next piece of the new content.
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &data) { return write(data.constData(), data.size()); }

    // Cuts the file to the new content's length and closes it.
    bool commit();

    QString errorString() const { return m_error; }

private:
    bool keepOriginal();
    bool keepOriginalInCopy();
    bool refuse(const QString &error);
    bool openFile(bool createMissing);
    bool fail(const QString &error);
    bool putOriginalBack();

    QFile m_file;
    QString m_createdPath;  // the file that open() made, when there was none
    FileTimes m_originalTimes;  // given back with the original content
    qint64 m_originalSize = 0;
    qint64 m_memoryBound = -1;  // the largest original kept in memory; -1: the common limit
    QString m_copyError;  // why the copy of the original could not be made
    qint64 m_writtenEnd = 0;  // how much of the new content has been written
    qint64 m_overwrittenEnd = 0;  // how far the new content reaches into the file
    bool m_originalKept = false;
    bool m_finished = false;
    bool m_missing = false;
    QByteArray m_original;
    std::unique_ptr<QTemporaryFile> m_originalCopy;
    QString m_error;
};
