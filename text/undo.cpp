/*
 * Undoes the last batch recorded in the journal, walking its entries from last to first. For a
 * content change it reads the file and checks, by size and hash, whether it still holds what the
 * batch wrote, or already holds its original. It then rebuilds the original bytes by prepending
 * the mark, reading the kept copy or recoding back, and verifies them against the recorded size
 * and hash. The file is rewritten in place and its recorded times are restored. Renames are
 * reversed after identity checks on both names. Each file yields a FileOutcome that is counted and
 * logged. A run that isn't stopped starts an Undo journal, which undoable then refuses.
 */
#include "text/undo.h"

#include "text/activitylog.h"
#include "text/apppaths.h"
#include "text/contenthash.h"
#include "text/conversion.h"
#include "text/filetimes.h"
#include "text/inplacerewrite.h"
#include "text/oserrors.h"
#include "text/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The UTF-8 byte order mark; a MarkRemoval entry is undone by putting these three bytes back in
// front.
const QByteArray kMark("\xEF\xBB\xBF");
// A file given its mark back is moved in pieces of this size when it is bigger.
constexpr qint64 kPieceBytes = 1024 * 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("Undo", text);
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// logLine is the text undoLastBatch writes to the activity log for this file.
FileOutcome outcome(FileOutcome::Kind kind, const QString &path, const QString &reason, const QString &logLine)
{
    FileOutcome result;
    result.kind = kind;
    result.path = path;
    result.reason = reason;
    result.logLine = logLine;
    return result;
}

FileOutcome refused(const QString &path, const QString &reason)
{
    return outcome(FileOutcome::Refused, path, reason,
                   tr("Отмена: файл %1 не восстановлен: %2").arg(shown(path), reason));
}

FileOutcome alreadyOriginal(const QString &path)
{
    return outcome(FileOutcome::Unchanged, path, QString(), tr("Отмена: файл %1 уже в исходном виде").arg(shown(path)));
}

// Gives back the original content of a changed file, checked against its hash; empty with
// `reason` set when it can't.
bool originalOf(const JournalEntry &entry, const QByteArray &current, QByteArray *original, QString *reason)
{
    // For a mark removal the original is the mark plus what is there now: a 10-byte file gives 13
    // bytes, which must equal originalSize.
    if (entry.kind == JournalEntry::MarkRemoval) {
        *original = kMark + current;
    } else if (!entry.keptOriginalPath.isEmpty()) {
        QFile kept(entry.keptOriginalPath);
        if (!kept.open(QIODevice::ReadOnly)) {
            *reason = tr("сохранённые исходные байты пропали");
            return false;
        }
        *original = kept.readAll();
    } else {
        // Anything but a real change back is refused with recodeBack's reason.
        const ContentRecodeResult back = BatchJournal::recodeBack(current, entry.fromCharset, entry.toCharset);
        if (back.outcome != ContentRecodeResult::Changed) {
            *reason = tr("файл не перекодируется обратно: %1").arg(back.reason);
            return false;
        }
        *original = back.bytes;
    }
    // A mark removal of a big file has no hash of the original: mark + what was written is it.
    const bool proven = entry.originalHash.isEmpty()
        ? original->size() == entry.originalSize
        : original->size() == entry.originalSize && BatchRecorder::contentHash(*original) == entry.originalHash;
    // With no hash recorded, only the size is compared.
    if (!proven) {
        *reason = tr("восстановленные байты не совпали с исходными");
        return false;
    }
    return true;
}

FileOutcome markGivenBack(const QString &path)
{
    FileOutcome result = outcome(FileOutcome::Done, path, QString(),
                                 tr("Отмена: файлу %1 возвращена метка порядка байтов (BOM)").arg(shown(path)));
    result.change = tr("BOM возвращён");
    return result;
}

// The hash of the file's bytes from `from` on, read piece by piece.
bool hashFrom(QFile &file, qint64 from, QByteArray &piece, QByteArray *hash)
{
    // Returns false when the seek fails or a read errors; true only when reading stopped at the
    // end. The caller's buffer is reused so memory stays at one piece.
    ContentHasher hasher;
    if (!file.seek(from))
        return false;
    qint64 count = 0;
    while ((count = file.read(piece.data(), piece.size())) > 0)
        hasher.addData(piece.constData(), count);
    *hash = hasher.result();
    return count == 0;
}

// Gives a big file its mark back in bounded memory: what it holds now is kept in a copy beside
// it first, then written again three bytes further on.
FileOutcome undoBigMarkRemoval(const JournalEntry &entry, qint64 size)
{
    const QString &path = entry.path;
    // One buffer of kPieceBytes serves for hashing and for copying, so the file is never held
    // whole.
    QByteArray piece(int(kPieceBytes), Qt::Uninitialized);
    QByteArray hash;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return refused(path, fileErrorText(file));
        // The original is always three bytes longer than what was written, so this size means the
        // mark may still be there. The file counts as original only if it starts with the mark and
        // the rest hashes to writtenHash.
        if (size == entry.originalSize) {
            // The removal never happened if the file still begins with the mark before what was
            // to stay.
            const bool original = file.read(kMark.size()) == kMark && hashFrom(file, kMark.size(), piece, &hash) &&
                hash == entry.writtenHash;
            return original ? alreadyOriginal(path) : refused(path, tr("файл изменён после операции"));
        }
        if (!hashFrom(file, 0, piece, &hash) || hash != entry.writtenHash)
            return refused(path, tr("файл изменён после операции"));
    }
    // Coverage is checked only once the file is known to hold the written content, so an untouched
    // file is reported as already original even when not covered.
    if (!entry.covered)
        return refused(path, tr("отмена не покрывает этот файл: %1").arg(entry.notCoveredReason));
    InPlaceRewrite rewrite(path);
    if (!rewrite.open())
        return refused(path, rewrite.errorString());
    QFile &file = rewrite.file();
    // The current content goes to a copy first because writing the mark at offset 0 shifts every
    // byte by three; reading from the file itself would overwrite bytes not yet read.
    rewrite.keepOriginalInCopyAbove(kPieceBytes);
    if (!rewrite.keepOriginalNow())
        return refused(path, rewrite.errorString());
    QFile copy(rewrite.originalCopyPath());
    // The error comes from the rewrite when it has one; otherwise the copy failed to open.
    if (!copy.open(QIODevice::ReadOnly) || !file.seek(0) || !rewrite.write(kMark))
        return refused(path, rewrite.errorString().isEmpty() ? fileErrorText(copy) : rewrite.errorString());
    qint64 count = 0;
    while ((count = copy.read(piece.data(), piece.size())) > 0) {
        // A failed write puts the file back as it was, when `rewrite` goes.
        if (!rewrite.write(piece.constData(), count))
            return refused(path, rewrite.errorString());
    }
    if (count < 0)
        return refused(path, fileErrorText(copy));
    copy.close();
    if (!rewrite.commit())
        return refused(path, rewrite.errorString());
    // Times are restored only after the commit, so the restored file shows the times recorded in
    // the entry.
    restoreFileTimes(path, entry.times);
    return markGivenBack(path);
}

FileOutcome undoContent(const JournalEntry &entry)
{
    const QString &path = entry.path;
    // A mark removal of a big file is undone in pieces; anything else is read whole.
    const bool markRemoval = entry.kind == JournalEntry::MarkRemoval;
    // Mark removals over kPieceBytes are not read and come back as tooBig; other kinds pass -1 and
    // are always read whole.
    const FileContentReadResult read = readFileContent(path, markRemoval ? kPieceBytes : -1);
    if (read.tooBig) {
        // A tooBig result carries no size, so it is asked for again. Only the written or original
        // size can still be undone.
        const qint64 size = QFileInfo(path).size();
        if (size == entry.writtenSize || size == entry.originalSize)
            return undoBigMarkRemoval(entry, size);
        return refused(path, tr("файл изменён после операции"));
    }
    if (!read.ok)
        return refused(path, QFileInfo::exists(path) ? read.errorString : tr("файла больше нет"));
    const QByteArray &current = read.bytes;

    // Every undo starts by confirming that the file holds exactly what the batch wrote.
    const bool holdsWritten =
        current.size() == entry.writtenSize && BatchRecorder::contentHash(current) == entry.writtenHash;
    if (!holdsWritten) {
        // The change never happened (a failed write, a crash before it): the file is as it was.
        const bool holdsOriginal = current.size() == entry.originalSize &&
            (entry.kind == JournalEntry::MarkRemoval ? current.startsWith(kMark) &&
                     BatchRecorder::contentHash(current.mid(kMark.size())) == entry.writtenHash
                                                     : BatchRecorder::contentHash(current) == entry.originalHash);
        // A mark removal has no usable original hash for big files, so its original state is
        // judged as the mark plus content hashing to writtenHash.
        if (holdsOriginal)
            return alreadyOriginal(path);
        return refused(path, tr("файл изменён после операции"));
    }
    if (!entry.covered)
        return refused(path, tr("отмена не покрывает этот файл: %1").arg(entry.notCoveredReason));

    QByteArray original;
    QString reason;
    if (!originalOf(entry, current, &original, &reason))
        return refused(path, reason);
    // replaceReadContent refuses a file that changed after the read. The bytes just read are what
    // a failed rewrite puts back.
    const TextFileWriteResult written = replaceReadContent(path, read, original, entry.times);
    if (!written.ok)
        return refused(path, written.errorString);

    if (entry.kind == JournalEntry::MarkRemoval)
        return markGivenBack(path);
    FileOutcome result =
        outcome(FileOutcome::Done, path, QString(),
                tr("Отмена: файл %1 возвращён из %2 в %3").arg(shown(path), entry.toCharset, entry.fromCharset));
    result.change = QStringLiteral("%1 → %2").arg(entry.toCharset, entry.fromCharset);
    return result;
}

FileOutcome undoRename(const JournalEntry &entry)
{
    const QString &oldPath = entry.path;
    const QString &newPath = entry.newPath;
    // An empty identity means nothing is at that name.
    const QByteArray atNew = BatchJournal::fileIdentity(newPath, true);
    const QByteArray atOld = BatchJournal::fileIdentity(oldPath, true);
    // With the new name empty and the old name holding the recorded file, or any file when none
    // was recorded, the rename is taken as already undone.
    if (atNew.isEmpty()) {
        if (!atOld.isEmpty() && (entry.identity.isEmpty() || atOld == entry.identity))
            return alreadyOriginal(oldPath);
        return refused(newPath, tr("файла больше нет"));
    }
    if (!entry.identity.isEmpty() && atNew != entry.identity)
        return refused(newPath, tr("под этим именем теперь другой файл"));
    // Refused rather than overwriting whatever now holds the old name.
    if (!atOld.isEmpty())
        return refused(newPath, tr("прежнее имя %1 уже занято").arg(shown(oldPath)));
    // QFile::rename would copy across file systems; a rename back is on the same one, and a
    // failed rename leaves the name as it is.
    QFile file(newPath);
    if (!file.rename(oldPath))
        return refused(newPath, file.errorString());
    FileOutcome result = outcome(FileOutcome::Done, oldPath, QString(),
                                 tr("Отмена: %1 переименован обратно в %2").arg(shown(newPath), shown(oldPath)));
    result.change = QStringLiteral("%1 → %2").arg(shown(newPath), shown(oldPath));
    return result;
}

QString kindText(BatchJournalContents::Kind kind)
{
    switch (kind) {
    case BatchJournalContents::Recode: return tr("перекодирование файлов");
    case BatchJournalContents::RemoveMark: return tr("удаление BOM");
    case BatchJournalContents::Rename: return tr("переименование файлов");
    default: return QString();
    }
}

// Nothing is undoable when there is no batch, when the journal records an undo, or when it has no
// entries.
bool undoable(const BatchJournalContents &journal)
{
    return journal.kind != BatchJournalContents::NoBatch && journal.kind != BatchJournalContents::Undo &&
        !journal.entries.isEmpty();
}

}  // namespace

UndoReport undoLastBatch(const QString &journalPath, const QString &keptFolder, const BatchObserver &observer)
{
    UndoReport report;
    const BatchJournalContents journal = BatchJournal::read(journalPath, keptFolder);
    if (!undoable(journal)) {
        report.nothingToUndo = true;
        report.summary = tr("Нечего отменять");
        return report;
    }
    report.undoneKind = journal.kind;
    report.totals.total = journal.entries.size();
    writeLog(tr("Отмена последней операции с файлами (%1, изменений: %2)")
                 .arg(kindText(journal.kind))
                 .arg(journal.entries.size()));
    // Entries are undone in reverse, so each one meets the state that the entries after it have
    // already put back.
    for (int i = journal.entries.size() - 1; i >= 0; --i) {
        const JournalEntry &entry = journal.entries.at(i);
        // The observer sees the new name for a rename, since that is where the file is now.
        const QString path = entry.kind == JournalEntry::Rename ? entry.newPath : entry.path;
        if (observer.fileStarting)
            observer.fileStarting(path, report.totals.handled(), report.totals.total);
        const FileOutcome result = entry.kind == JournalEntry::Rename ? undoRename(entry) : undoContent(entry);
        switch (result.kind) {
        case FileOutcome::Done: ++report.totals.done; break;
        case FileOutcome::Unchanged: ++report.totals.unchanged; break;
        case FileOutcome::Refused: ++report.totals.refused; break;
        }
        writeLog(result.logLine);
        report.outcomes.append(result);
        if (observer.fileFinished)
            observer.fileFinished(result, report.totals.handled(), report.totals.total);
        // Stopping is checked only between files. A request during the last file still lets the
        // run finish and close the journal.
        if (i > 0 && observer.stopRequested && observer.stopRequested()) {
            report.totals.stopped = true;
            break;
        }
    }
    report.summary = tr("Отменено: %1, уже в исходном виде: %2, не восстановлено: %3")
                         .arg(report.totals.done)
                         .arg(report.totals.unchanged)
                         .arg(report.totals.refused);
    if (report.totals.stopped) {
        // Not looked at = total − handled: 10 entries stopped after 4 leaves 6.
        report.summary += tr("; остановлено, не просмотрено: %1").arg(report.totals.total - report.totals.handled());
    } else {
        // Done with: the next undo finds nothing to undo.
        BatchJournal done(journalPath, keptFolder);
        // The Undo journal replaces the batch just undone; a failure to start it is added to the
        // summary.
        if (!done.start(BatchJournalContents::Undo))
            report.summary += QStringLiteral("; ") + done.errorString();
    }
    writeLog(report.summary);
    return report;
}

UndoReport undoLastBatch(const AppFileLocations &places, const BatchObserver &observer)
{
    return undoLastBatch(places.journalPath, places.journalFolder, observer);
}

bool hasBatchToUndo(const QString &journalPath, const QString &keptFolder)
{
    // One entry says enough, however big the batch was.
    return undoable(BatchJournal::read(journalPath, keptFolder, 1));
}

bool hasBatchToUndo(const AppFileLocations &places)
{
    return hasBatchToUndo(places.journalPath, places.journalFolder);
}
