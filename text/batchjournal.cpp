/*
 * Writes and reads the journal of one batch as JSON lines: a header with the format number, the
 * batch kind, the start time and the hash name, then one compact object per change. The record
 * methods build a JournalEntry, decide whether undo needs the original bytes kept in the journal
 * folder, and pass the entry to append(), which stamps it and writes it as one line through the
 * unbuffered file. start() must come first: it empties the previous batch's folder, truncates the
 * journal and writes the header. Until then, or after a failed write has closed the file, every
 * record call does nothing. read() checks the header, then turns each whole line back into an
 * entry with entryOf().
 */
#include "text/batchjournal.h"

#include "text/apppaths.h"
#include "text/conversion.h"
#include "text/oserrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// The header's format number; read() returns nothing for a journal whose header carries another
// one.
constexpr int kFormat = 1;
// The mark's length is what a mark removal takes off; recordRewrite and recordMarkRemoval both
// count on it.
const QByteArray kMark("\xEF\xBB\xBF");

QString tr(const char *text)
{
    return QCoreApplication::translate("BatchJournal", text);
}

// Any charset name containing "BOM", such as "utf-8 (BOM)", counts as UTF-8 written with the mark.
bool isMarkedUtf8(const QString &charset)
{
    return charset.contains(QLatin1String("BOM"));
}

// A UTF-8 original that began with the mark is given back with it.
QString originalCharset(const QByteArray &original, const QString &fromCharset)
{
    // Example: fromCharset "utf-8" and an original that starts with the mark give "utf-8 (BOM)",
    // so that recoding back puts the mark in front again; any other case keeps fromCharset.
    return fromCharset == QLatin1String("utf-8") && original.startsWith(kMark) ? QStringLiteral("utf-8 (BOM)")
                                                                               : fromCharset;
}

// The header's "batch" field; NoBatch has no name of its own.
const char *kindName(BatchJournalContents::Kind kind)
{
    switch (kind) {
    case BatchJournalContents::Recode: return "recode";
    case BatchJournalContents::RemoveMark: return "remove-bom";
    case BatchJournalContents::Rename: return "rename";
    case BatchJournalContents::Undo: return "undo";
    case BatchJournalContents::NoBatch: break;
    }
    return "";
}

// The inverse of kindName(), found by trying each of the four named kinds; a name matching none of
// them gives NoBatch.
BatchJournalContents::Kind kindNamed(const QString &name)
{
    for (auto kind : {BatchJournalContents::Recode, BatchJournalContents::RemoveMark, BatchJournalContents::Rename,
                      BatchJournalContents::Undo}) {
        if (name == QLatin1String(kindName(kind)))
            return kind;
    }
    return BatchJournalContents::NoBatch;
}

// The entry's "change" field; entryOf() maps these names back and rejects any other.
const char *entryKindName(JournalEntry::Kind kind)
{
    switch (kind) {
    case JournalEntry::Rewrite: return "rewrite";
    case JournalEntry::MarkRemoval: return "remove-bom";
    case JournalEntry::Rename: return "rename";
    }
    return "";
}

// One compact JSON object on one line, written straight into its bytes: a batch writes an entry
// per file, and a QJsonObject built and turned into text costs more than the rest of the entry.
// The journal is read back with the toolkit's JSON parser.
class JsonLine
{
public:
    void putString(const char *key, const QString &value) { putUtf8(key, value.toUtf8()); }
    // `value` is UTF-8; quotes, backslashes and control characters are escaped.
    void putUtf8(const char *key, const QByteArray &value)
    {
        putKey(key);
        m_text += '"';
        // The run holds bytes copied unchanged; it is flushed in one append when a byte needs
        // escaping, and at the end.
        const char *run = value.constData();  // bytes that go in as they are, up to `at`
        const char *end = run + value.size();
        for (const char *at = run; at < end; ++at) {
            // Bytes of 0x80 and above pass unchanged, so multi-byte UTF-8 sequences stay whole.
            const uchar c = uchar(*at);
            if (c != '"' && c != '\\' && c >= 0x20)
                continue;
            m_text.append(run, int(at - run));
            run = at + 1;
            if (c == '"' || c == '\\') {
                m_text += '\\';
                m_text += char(c);
            } else {
                static const char digits[] = "0123456789abcdef";
                m_text += "\\u00";
                m_text += digits[c >> 4];
                m_text += digits[c & 0xF];
            }
        }
        m_text.append(run, int(end - run));
        m_text += '"';
    }
    // A quoted decimal string, not a JSON number; numberOf() reads it back.
    void putNumberString(const char *key, qint64 value) { putUtf8(key, QByteArray::number(value)); }
    void putBool(const char *key, bool value)
    {
        putKey(key);
        m_text += value ? "true" : "false";
    }
    // `objectText` goes in without escaping, so it must already be JSON, as timesObject()'s text
    // is.
    void putObject(const char *key, const QByteArray &objectText)
    {
        putKey(key);
        m_text += objectText;
    }
    // The closing brace is added only here, so text() can be taken at any point; with no fields it
    // is an empty object.
    QByteArray text() const { return m_text.isEmpty() ? QByteArray("{}") : m_text + '}'; }

private:
    void putKey(const char *key)
    {
        // The first key opens the object; each later key is preceded by a comma.
        m_text += m_text.isEmpty() ? "{\"" : ",\"";
        m_text += key;
        m_text += "\":";
    }

    QByteArray m_text;
};

// A file name goes in as its bytes on disk too, so that a name that is not UTF-8 comes back as
// the very same file; the readable form is for people reading the journal.
void putPath(JsonLine &line, const char *key, const QString &path)
{
    line.putString(key, path);
    // For the key "path" this writes "pathBytes"; base64 carries any bytes as plain ASCII.
    line.putUtf8((QByteArray(key) + "Bytes").constData(), QFile::encodeName(path).toBase64());
}

QString takePath(const QJsonObject &object, const char *key)
{
    // The byte form wins. An entry without it falls back to the readable name, and one without
    // either gives an empty path, which entryOf() rejects.
    const QJsonValue bytes = object.value(QLatin1String(key) + QLatin1String("Bytes"));
    if (bytes.isString())
        return QFile::decodeName(QByteArray::fromBase64(bytes.toString().toLatin1()));
    return object.value(QLatin1String(key)).toString();
}

QByteArray unhex(const QJsonValue &value)
{
    return QByteArray::fromHex(value.toString().toLatin1());
}

// Sizes and times are decimal strings: a JSON number is a double, exact only to 2^53.
qint64 numberOf(const QJsonValue &value, qint64 fallback = -1)
{
    bool ok = false;
    // A missing field, a JSON number or text that doesn't parse all fail here and give `fallback`;
    // -1 means unknown.
    const qint64 result = value.toString().toLongLong(&ok);
    return ok ? result : fallback;
}

QByteArray timesObject(const FileTimes &times)
{
    // The exact time alone where there is one: turning times into dates costs a look at the
    // time zone each time, once per file of a big batch.
    JsonLine object;
    // Nanoseconds as a decimal string when exact, otherwise the date in UTC; with neither, no
    // "modified" field is written.
    if (times.hasExactModified)
        object.putNumberString("modifiedNsecs", times.lastModifiedNsecs);
    else if (times.lastModified.isValid())
        object.putString("modified", times.lastModified.toUTC().toString(Qt::ISODateWithMs));
    if (times.created.isValid())
        object.putString("created", times.created.toUTC().toString(Qt::ISODateWithMs));
    return object.text();
}

FileTimes timesOf(const QJsonObject &object)
{
    FileTimes times;
    // A missing or unparsable "created" gives an invalid QDateTime.
    times.created = QDateTime::fromString(object.value(QStringLiteral("created")).toString(), Qt::ISODateWithMs);
    const QJsonValue exact = object.value(QStringLiteral("modifiedNsecs"));
    if (exact.isString()) {
        times.hasExactModified = true;
        times.lastModifiedNsecs = numberOf(exact, 0);
        // C++ division truncates toward zero, so for a negative time with a remainder the
        // milliseconds step down by one. Example: -1500000 ns divides to -1 with remainder
        // -500000, so msecs becomes -2, the millisecond that holds that instant.
        qint64 msecs = times.lastModifiedNsecs / 1000000;
        if (times.lastModifiedNsecs % 1000000 < 0)
            --msecs;
        times.lastModified = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    } else {
        times.lastModified =
            QDateTime::fromString(object.value(QStringLiteral("modified")).toString(), Qt::ISODateWithMs);
    }
    return times;
}

QByteArray entryLine(const JournalEntry &entry)
{
    JsonLine line;
    line.putUtf8("change", entryKindName(entry.kind));
    putPath(line, "path", entry.path);
    // Only a rename has a second path; its sizes and hashes are left out below.
    if (entry.kind == JournalEntry::Rename)
        putPath(line, "newPath", entry.newPath);
    line.putUtf8("identity", entry.identity);
    if (!entry.fromCharset.isEmpty())
        line.putString("from", entry.fromCharset);
    if (!entry.toCharset.isEmpty())
        line.putString("to", entry.toCharset);
    if (entry.kind != JournalEntry::Rename) {
        line.putNumberString("originalSize", entry.originalSize);
        line.putUtf8("originalHash", entry.originalHash.toHex());
        line.putNumberString("writtenSize", entry.writtenSize);
        line.putUtf8("writtenHash", entry.writtenHash.toHex());
    }
    line.putObject("times", timesObject(entry.times));
    if (!entry.keptOriginalPath.isEmpty())
        line.putString("kept", QFileInfo(entry.keptOriginalPath).fileName());
    line.putBool("covered", entry.covered);
    if (!entry.notCoveredReason.isEmpty())
        line.putString("notCovered", entry.notCoveredReason);
    line.putString("recorded", entry.recorded.toUTC().toString(Qt::ISODateWithMs));
    // The newline marks the line as complete; read() stops at a last line without one.
    return line.text() + '\n';
}

// Rejects an entry with an unknown change, an empty path, a rename without its new path, or a
// content change without its written size and hash. Any other missing field keeps its default.
bool entryOf(const QJsonObject &object, const QString &keptFolder, JournalEntry *entry)
{
    const QString change = object.value(QStringLiteral("change")).toString();
    if (change == QLatin1String(entryKindName(JournalEntry::Rewrite)))
        entry->kind = JournalEntry::Rewrite;
    else if (change == QLatin1String(entryKindName(JournalEntry::MarkRemoval)))
        entry->kind = JournalEntry::MarkRemoval;
    else if (change == QLatin1String(entryKindName(JournalEntry::Rename)))
        entry->kind = JournalEntry::Rename;
    else
        return false;
    entry->path = takePath(object, "path");
    if (entry->path.isEmpty())
        return false;
    if (entry->kind == JournalEntry::Rename) {
        entry->newPath = takePath(object, "newPath");
        if (entry->newPath.isEmpty())
            return false;
    }
    entry->identity = object.value(QStringLiteral("identity")).toString().toLatin1();
    entry->fromCharset = object.value(QStringLiteral("from")).toString();
    entry->toCharset = object.value(QStringLiteral("to")).toString();
    entry->originalSize = numberOf(object.value(QStringLiteral("originalSize")));
    entry->originalHash = unhex(object.value(QStringLiteral("originalHash")));
    entry->writtenSize = numberOf(object.value(QStringLiteral("writtenSize")));
    entry->writtenHash = unhex(object.value(QStringLiteral("writtenHash")));
    // Without the written size and hash, undo can't tell whether the file still holds what the
    // batch wrote.
    if (entry->kind != JournalEntry::Rename && (entry->writtenSize < 0 || entry->writtenHash.isEmpty()))
        return false;
    entry->times = timesOf(object.value(QStringLiteral("times")).toObject());
    const QString kept = object.value(QStringLiteral("kept")).toString();
    // Only a plain name inside the journal's folder: the journal names no other file.
    if (!kept.isEmpty() && !kept.contains(QLatin1Char('/')) && !kept.contains(QLatin1Char('\\')) &&
        kept != QLatin1String("..") && kept != QLatin1String("."))
        entry->keptOriginalPath = keptFolder + QLatin1Char('/') + kept;
    // A missing "covered" reads as false.
    entry->covered = object.value(QStringLiteral("covered")).toBool(false);
    entry->notCoveredReason = object.value(QStringLiteral("notCovered")).toString();
    entry->recorded = QDateTime::fromString(object.value(QStringLiteral("recorded")).toString(), Qt::ISODateWithMs);
    return true;
}

}  // namespace

BatchJournal::BatchJournal(const QString &journalPath, const QString &keptFolder)
    : m_path(journalPath)
    , m_folder(keptFolder)
{
}

BatchJournal::BatchJournal(const AppFileLocations &places)
    : BatchJournal(places.journalPath, places.journalFolder)
{
}

bool BatchJournal::start(BatchJournalContents::Kind kind)
{
    // Closes a journal left open and resets the counters, so that kept copies are numbered from 1
    // again.
    m_file.close();
    m_error.clear();
    m_count = 0;
    m_keptBytes = 0;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // The previous batch's originals go with its journal.
    QDir folder(m_folder);
    // The folder is emptied before the journal is truncated; if that fails, the old journal is
    // left as it was.
    if (folder.exists() && !folder.removeRecursively()) {
        m_error = tr("Не удалось очистить папку журнала %1").arg(QDir::toNativeSeparators(m_folder));
        return false;
    }
    m_file.setFileName(m_path);
    // Unbuffered: every entry is in the file as soon as it is written.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_error = tr("Не удалось создать журнал операции %1: %2")
                      .arg(QDir::toNativeSeparators(m_path), fileErrorText(m_file));
        return false;
    }
    QJsonObject header;
    header.insert(QStringLiteral("velquinJournal"), kFormat);
    header.insert(QStringLiteral("batch"), QLatin1String(kindName(kind)));
    header.insert(QStringLiteral("started"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    header.insert(QStringLiteral("hash"), QLatin1String(kContentHashName));
    const QByteArray line = QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n';
    // On a short header write the file is closed, so isStarted() is false and the record calls do
    // nothing.
    if (m_file.write(line) != line.size()) {
        m_error = tr("Не удалось записать журнал операции: %1").arg(fileErrorText(m_file));
        m_file.close();
        return false;
    }
    return true;
}

ContentRecodeResult BatchJournal::recodeBack(const QByteArray &written, const QString &fromCharset,
                                             const QString &toCharset)
{
    // What was written with the mark is read as UTF-8, which drops it.
    const QString source = isMarkedUtf8(toCharset) ? QStringLiteral("utf-8") : toCharset;
    // The direction is reversed: `written` is read as `toCharset` and turned back into
    // `fromCharset`.
    return recodeContent(written, source, fromCharset, false);
}

bool BatchJournal::recodesBack(const QByteArray &original, const QByteArray &written, const QString &fromCharset,
                               const QString &toCharset)
{
    // Identical content needs no recoding and nothing kept.
    if (original == written)
        return true;
    // originalCharset() here makes a marked UTF-8 original expect its mark back.
    const ContentRecodeResult back = recodeBack(written, originalCharset(original, fromCharset), toCharset);
    // Only a Changed outcome whose bytes equal the original proves it; any other outcome means the
    // bytes must be kept.
    return back.outcome == ContentRecodeResult::Changed && back.bytes == original;
}

bool BatchJournal::covers(const QByteArray &original, const QByteArray &written, const QString &fromCharset,
                          const QString &toCharset) const
{
    if (recodesBack(original, written, fromCharset, toCharset))
        return true;
    // Example with the default bounds: after 1000 MiB kept, a 30 MiB original fits the 64 MiB a
    // file but not the 1024 MiB total, so this is false.
    return original.size() <= m_maxKeptFile && m_keptBytes + original.size() <= m_maxKeptTotal;
}

QByteArray BatchJournal::fileIdentity(const QString &path, bool ofLink)
{
#ifdef Q_OS_UNIX
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    if ((ofLink ? ::lstat(name.constData(), &st) : ::stat(name.constData(), &st)) != 0)
        return QByteArray();
    // Device and inode as decimals joined by a colon, such as "2049:131075".
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
#else
    const QFileInfo info(path);
    // A dangling link still exists as a link, so it still gets an identity.
    if (!info.exists() && !info.isSymLink())
        return QByteArray();
    // Elsewhere the identity is a path, as UTF-8: the link's absolute path with `ofLink`,
    // otherwise the canonical path of its target.
    return (ofLink ? info.absoluteFilePath() : info.canonicalFilePath()).toUtf8();
#endif
}

void BatchJournal::recordRewrite(const QString &path, const QByteArray &original, const QByteArray &written,
                                 const QString &fromCharset, const QString &toCharset, const FileTimes &times,
                                 const RewriteFacts &facts)
{
    if (!isStarted())
        return;
    JournalEntry entry;
    entry.path = path;
    // An identity taken by the caller wins; otherwise the file is looked up now.
    entry.identity = facts.identity.isEmpty() ? fileIdentity(path) : facts.identity;
    entry.times = times;
    entry.originalSize = original.size();
    entry.writtenSize = written.size();
    entry.writtenHash = contentHash(written);
    // Taking the mark off is undone by putting it back: nothing to keep, whatever the content.
    if (original.size() == written.size() + kMark.size() && original.startsWith(kMark) && original.endsWith(written)) {
        entry.kind = JournalEntry::MarkRemoval;
    } else {
        entry.kind = JournalEntry::Rewrite;
        entry.fromCharset = originalCharset(original, fromCharset);
        entry.toCharset = toCharset;
    }
    entry.originalHash = contentHash(original);
    // Bytes are kept only for a rewrite that is not character for character and doesn't recode
    // back.
    if (entry.kind == JournalEntry::Rewrite && !facts.characterForCharacter &&
        !recodesBack(original, written, fromCharset, toCharset)) {
        // The per-file bound is checked before the batch total, so an oversized file gets the
        // per-file reason.
        if (original.size() > m_maxKeptFile) {
            entry.covered = false;
            entry.notCoveredReason =
                tr("файл больше %1 байт, а отмена хранит исходные байты только до этого размера").arg(m_maxKeptFile);
        } else if (m_keptBytes + original.size() > m_maxKeptTotal) {
            entry.covered = false;
            entry.notCoveredReason =
                tr("исходные байты всей операции превысили бы %1 байт, которые хранит отмена").arg(m_maxKeptTotal);
        } else {
            // The copy is complete before the entry that names it goes in.
            const QString keptPath = m_folder + QLatin1Char('/') + QString::number(m_count + 1);
            QDir().mkpath(m_folder);
            QFile kept(keptPath);
            // Written and flushed before append() writes the entry that names it.
            if (kept.open(QIODevice::WriteOnly | QIODevice::Truncate) && kept.write(original) == original.size() &&
                kept.flush()) {
                kept.close();
                entry.keptOriginalPath = keptPath;
                m_keptBytes += original.size();
            } else {
                entry.covered = false;
                entry.notCoveredReason = tr("не удалось сохранить исходные байты: %1").arg(fileErrorText(kept));
                kept.close();
                // A partial copy is removed, so that nothing in the folder is left half-written.
                QFile::remove(keptPath);
            }
        }
    }
    append(entry);
}

void BatchJournal::recordMarkRemoval(const QString &path, qint64 originalSize, const QByteArray &writtenHash,
                                     const FileTimes &times, const RewriteFacts &facts)
{
    if (!isStarted())
        return;
    JournalEntry entry;
    entry.kind = JournalEntry::MarkRemoval;
    entry.path = path;
    entry.identity = facts.identity.isEmpty() ? fileIdentity(path) : facts.identity;
    entry.times = times;
    entry.originalSize = originalSize;
    // No original hash is recorded; the written size is the original's less the mark's length.
    entry.writtenSize = originalSize - kMark.size();
    entry.writtenHash = writtenHash;
    append(entry);
}

void BatchJournal::recordRename(const QString &oldPath, const QString &newPath)
{
    if (!isStarted())
        return;
    JournalEntry entry;
    entry.kind = JournalEntry::Rename;
    entry.path = oldPath;
    entry.newPath = newPath;
    // Identity and times are read from `oldPath`, so this must be called before the rename; the
    // identity is the link's own, since a rename moves the link.
    entry.identity = fileIdentity(oldPath, true);
    entry.times = readFileTimes(oldPath);
    append(entry);
}

void BatchJournal::append(const JournalEntry &entry)
{
    JournalEntry stamped = entry;
    stamped.recorded = QDateTime::currentDateTimeUtc();
    const QByteArray line = entryLine(stamped);
    // The position before the write, so that a short write can be cut back to it.
    const qint64 before = m_file.pos();
    if (m_file.write(line) != line.size()) {
        // A cut line would be read as no entry at all; the rest of the batch goes unrecorded and
        // the caller learns it from errorString().
        m_error = tr("Не удалось записать журнал операции: %1").arg(fileErrorText(m_file));
        // Removes the partial line. Closing the file makes isStarted() false, so the record calls
        // that follow do nothing.
        m_file.resize(before);
        m_file.close();
        return;
    }
    // Counts only entries written whole; recordRewrite names kept copies from it.
    ++m_count;
}

BatchJournalContents BatchJournal::read(const QString &journalPath, const QString &keptFolder, int maxEntries)
{
    BatchJournalContents contents;
    QFile file(journalPath);
    // A journal that can't be opened gives empty contents of kind NoBatch.
    if (!file.open(QIODevice::ReadOnly))
        return contents;
    // The header is the first line; text that doesn't parse yields an empty object and fails the
    // checks below.
    const QJsonObject header = QJsonDocument::fromJson(file.readLine()).object();
    // A journal whose hashes are of another kind can't prove anything here.
    if (header.value(QStringLiteral("velquinJournal")).toInt() != kFormat ||
        header.value(QStringLiteral("hash")).toString() != QLatin1String(BatchRecorder::kContentHashName))
        return contents;
    contents.kind = kindNamed(header.value(QStringLiteral("batch")).toString());
    contents.started = QDateTime::fromString(header.value(QStringLiteral("started")).toString(), Qt::ISODateWithMs);
    // A negative `maxEntries` reads every line; otherwise reading stops once that many entries are
    // accepted.
    while (!file.atEnd() && (maxEntries < 0 || contents.entries.size() < maxEntries)) {
        const QByteArray line = file.readLine();
        // Each entry is one whole line; a line without its end was cut by a crash before the
        // change it announces.
        if (!line.endsWith('\n'))
            break;
        JournalEntry entry;
        // A whole line that isn't a valid entry is skipped without ending the read.
        if (entryOf(QJsonDocument::fromJson(line).object(), keptFolder, &entry))
            contents.entries.append(entry);
    }
    return contents;
}

BatchJournalContents BatchJournal::read(const AppFileLocations &places)
{
    return read(places.journalPath, places.journalFolder);
}
