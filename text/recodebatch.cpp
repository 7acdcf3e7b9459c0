#include "text/recodebatch.h"

#include "text/batchjournal.h"
#include "text/batchrecorder.h"
#include "text/byterecoder.h"
#include "text/charsetdeclaration.h"
#include "text/charsetdetector.h"
#include "text/conversion.h"
#include "text/filerecode.h"
#include "text/filetimes.h"
#include "text/inplacerewrite.h"
#include "text/specialfile.h"
#include "text/oserrors.h"
#include "text/textfile.h"
#include "text/utf8mix.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstring>
#include <thread>

namespace {

const QString kUtf8 = QStringLiteral("utf-8");
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QString tr(const char *text)
{
    return QCoreApplication::translate("RecodeBatch", text);
}

// A copy of a file's original content, made under a free temporary name next to the backup's
// name before the file is rewritten; it takes the backup's name only once the rewrite has
// succeeded, so that an older backup of that name survives every failure before. Left behind
// unnamed, it is removed. The copy keeps the original's modification time, so that putting it
// back by hand loses nothing.
class PendingBackup
{
public:
    ~PendingBackup()
    {
        if (!m_copyPath.isEmpty() && !m_keep)
            QFile::remove(m_copyPath);
    }

    // Copies `path` aside; the reason when that failed.
    QString prepare(const QString &path, const QString &backupPath, const FileTimes &times)
    {
        m_backupPath = backupPath;
        const QFileInfo taken(backupPath);
        if (taken.isDir() && !taken.isSymLink())
            return tr("под этим именем уже есть папка");
        {
            QTemporaryFile reserved(backupPath + QLatin1String(".XXXXXX"));
            if (!reserved.open())
                return reserved.errorString();
            m_copyPath = reserved.fileName();
        }
        QFile original(path);
        if (!original.copy(m_copyPath)) {
            QFile::remove(m_copyPath);
            m_copyPath.clear();
            return original.errorString();
        }
        restoreFileTimes(m_copyPath, times);
        return QString();
    }

    // Gives the copy the backup's name, replacing an older backup; the reason when that failed.
    QString commit()
    {
        const QFileInfo older(m_backupPath);
        if (older.exists() || older.isSymLink())
            QFile::remove(m_backupPath);
        QFile copy(m_copyPath);
        if (!copy.rename(m_backupPath))
            return copy.errorString();
        m_copyPath.clear();
        return QString();
    }

    // The copy stays where it is, under its temporary name, which is returned.
    QString keep()
    {
        m_keep = true;
        return m_copyPath;
    }

private:
    QString m_backupPath;
    QString m_copyPath;
    bool m_keep = false;
};

QString mixedRefusal(const QString &first, const QString &second)
{
    return tr("в файле смешаны две кодировки, %1 и %2: перекодировка целиком испортила бы одну из частей")
        .arg(first, second);
}

QString mixedLooksLike(const QString &first, const QString &second)
{
    return tr("смешивает две кодировки, %1 и %2").arg(first, second);
}

// The two parts of a mixed text as the detector names them, the rest's charset first.
QStringList mixedParts(const CharsetDetection &detection)
{
    QStringList parts = detection.mixedCharsets.mid(0, 2);
    while (parts.size() < 2)
        parts.append(tr("другая"));
    return parts;
}

QString utf8PieceName(const Utf8Mix &mix)
{
    return tr("utf-8 (строка %1)").arg(mix.pieceLine);
}

// The best single-byte reading of a text, for naming the part of a mixed text that isn't UTF-8.
QString singleByteReading(const CharsetDetection &detection)
{
    for (const CharsetCandidate &candidate : detection.candidates) {
        if (candidate.charset != kUtf8)
            return candidate.charset;
    }
    return tr("однобайтовая кодировка");
}

// How a file's content contradicts a source the user chose: what it looks like instead and why
// recoding it would damage it; both empty when nothing contradicts it.
struct Contradiction
{
    QString looksLike;
    QString refusal;
};

Contradiction contradictionOfFixedSource(const QByteArray &content, const QString &source,
                                         CharsetDetection *seen = nullptr)
{
    // Bytes that aren't UTF-8 refuse a utf-8 source anyway, with the first of them named.
    if (source == kUtf8)
        return {};
    const CharsetDetection detection = detectCharset(content);
    if (seen)
        *seen = detection;
    if (detection.isBinary || detection.isAscii)
        return {};
    const Utf8Mix mix = findUtf8Mix(content);
    if (mix.kind == Utf8Mix::StrayBytes) {
        return {tr("в кодировке utf-8 с недопустимыми байтами"),
                tr("файл в кодировке utf-8, кроме отдельных байтов (%1), а перекодировка с %2 закодировала бы его "
                   "второй раз")
                    .arg(describeInvalidBytes(mix.invalid, kUtf8), source)};
    }
    if (mix.kind == Utf8Mix::Utf8Piece) {
        const QString rest = singleByteReading(detection);
        return {mixedLooksLike(rest, utf8PieceName(mix)), mixedRefusal(rest, utf8PieceName(mix))};
    }
    if (detection.isMixed) {
        const QStringList parts = mixedParts(detection);
        return {mixedLooksLike(parts.at(0), parts.at(1)), mixedRefusal(parts.at(0), parts.at(1))};
    }
    // UTF-8 read as a single-byte charset gives two or three characters per letter, and a batch
    // run a second time over the same folder would do exactly that.
    if (detection.charset == kUtf8) {
        return {tr("уже в кодировке utf-8"),
                tr("файл уже в кодировке utf-8, а перекодировка с %1 закодировала бы его второй раз").arg(source)};
    }
    // A file in another charset of the catalogue, the output of an earlier run included.
    if (detection.confident && !detection.charset.isEmpty() && detection.charset != source) {
        return {tr("похож на %1").arg(detection.charset),
                tr("файл похож на %1, а не на %2: перекодировка с %2 испортила бы его").arg(detection.charset, source)};
    }
    // A charset the program doesn't recode, which reads the bytes at least as well as the source.
    if (!detection.foreignCharset.isEmpty()) {
        return {tr("похож на %1").arg(detection.foreignCharset),
                tr("файл похож на %1, а не на %2; эту кодировку программа не перекодирует, а перекодировка с %2 "
                   "испортила бы его")
                    .arg(detection.foreignCharset, source)};
    }
    return {};
}

// Why a file whose content the detector reads as it does can't be recoded with a detected
// source; empty when it can.
QString refusalOfDetection(const QByteArray &content, const CharsetDetection &detection)
{
    if (detection.isBinary) {
        const QString reason = binaryContentReason(content);
        return reason.isEmpty() ? tr("это двоичный файл, а не текст") : reason;
    }
    // UTF-8 with a few stray bytes is said so plainly, whichever part the detector found larger.
    if (detection.charset != kUtf8 || detection.isMixed) {
        const Utf8Mix mix = findUtf8Mix(content);
        if (mix.kind == Utf8Mix::StrayBytes) {
            return tr("файл в кодировке utf-8, кроме отдельных байтов (%1): перекодировать его целиком нельзя")
                .arg(describeInvalidBytes(mix.invalid, kUtf8));
        }
        if (mix.kind == Utf8Mix::Utf8Piece)
            return mixedRefusal(singleByteReading(detection), utf8PieceName(mix));
    }
    if (detection.isMixed) {
        const QStringList parts = mixedParts(detection);
        return mixedRefusal(parts.at(0), parts.at(1));
    }
    if (detection.confident)
        return QString();
    if (!detection.reason.isEmpty())
        return detection.reason;
    return tr("кодировку не удалось определить уверенно, выберите исходную кодировку сами");
}

// What the detector says of a content, as the preview shows it.
QString describeDetection(const CharsetDetection &detection)
{
    if (detection.isBinary)
        return tr("двоичный");
    if (detection.isAscii)
        return QStringLiteral("ASCII");
    if (detection.isMixed) {
        const QStringList parts = mixedParts(detection);
        return tr("смесь: %1 и %2").arg(parts.at(0), parts.at(1));
    }
    if (detection.confident)
        return detection.charset;
    QStringList close;
    if (!detection.foreignCharset.isEmpty())
        close.append(detection.foreignCharset);
    for (const CharsetCandidate &candidate : detection.candidates) {
        if (close.size() >= 2)
            break;
        if (!close.contains(candidate.charset))
            close.append(candidate.charset);
    }
    return close.isEmpty() ? tr("неясно") : tr("неясно: %1").arg(close.join(tr(" или ")));
}

}  // namespace

// The charset a file's content is read in, or why it can't be recoded.
struct RecodeBatch::SourceChoice
{
    QString charset;  // the decoder's name; empty when refused
    QString refusal;  // why the file is refused, as a user text
    QString detected;  // what the detector found, as the preview shows it; empty when it wasn't asked
    bool chosen = false;  // the user chose the source, for the batch or for this file
    bool asciiOnly = false;  // reads the same in every charset of the catalogue
    bool alreadyInTarget = false;  // in the target charset already; nothing to write
    // The declaration the detected charset was taken from, when the text was too short to tell.
    QString declaredBy;
    // What the content looked like when the user's source was forced over it ("похож на koi8-r").
    QString forcedOver;
    bool startsWithMark = false;  // read by the piecewise check only
    // How much of the file the piecewise check found text that recodes exactly and changes; -1
    // when it didn't look or didn't find so.
    qint64 checkedBytes = -1;
};

RecodeBatch::RecodeBatch(const RecodeOptions &options)
    : m_options(options)
    , m_refusedLine(tr("Не удалось перекодировать файл %1: %2"))
{
}

FileOutcome RecodeBatch::refused(const QString &path, const QString &reason) const
{
    FileOutcome outcome;
    outcome.kind = FileOutcome::Refused;
    outcome.path = path;
    outcome.reason = reason;
    outcome.logLine = m_refusedLine.arg(path, reason);
    return outcome;
}

void RecodeBatch::say(const QString &text, bool progressOnly) const
{
    if (m_status)
        m_status(text, progressOnly);
}

RecodeBatch::SourceChoice RecodeBatch::chooseSource(const QByteArray &content, const QString &rowSource) const
{
    SourceChoice choice;
    const QString fixedSource = rowSource.isEmpty() && !m_options.detectsSource() ? m_options.fromCharset : rowSource;
    const QString &target = m_options.toCharset;
    if (!fixedSource.isEmpty()) {
        choice.chosen = true;
        // With the source as the target nothing is written (the conversion is exact or refused),
        // so nothing needs to agree with the source.
        CharsetDetection detection;
        const Contradiction contradiction =
            fixedSource == target ? Contradiction() : contradictionOfFixedSource(content, fixedSource, &detection);
        // What the content looks like, for the preview, when it was looked at anyway.
        if (detection.isAscii || detection.isBinary || !detection.candidates.isEmpty() || detection.isMixed)
            choice.detected = describeDetection(detection);
        if (!contradiction.refusal.isEmpty()) {
            if (!m_options.forceSource) {
                choice.refusal = contradiction.refusal;
                return choice;
            }
            choice.forcedOver = contradiction.looksLike;
        }
        choice.charset = fixedSource;
        return choice;
    }

    // The whole content is examined, not only its beginning: a file that turns into another
    // charset further on is found out and refused instead of being half garbled.
    const CharsetDetection detection = detectCharset(content);
    choice.detected = describeDetection(detection);
    if (detection.isAscii) {
        // Reads the same in every charset; only a byte-order mark for the target could change it.
        choice.charset = kUtf8;
        choice.asciiOnly = true;
        choice.alreadyInTarget = !CharsetCatalogue::writesByteOrderMark(target);
        return choice;
    }
    choice.refusal = refusalOfDetection(content, detection);
    if (!choice.refusal.isEmpty()) {
        // Too little text to judge may be made up for by the file's own declaration, when the
        // detector's doubt is all that stands against the file (not stray bytes, not a binary).
        const DeclaredCharset declared = charsetFromDeclaration(content, detection);
        if (declared.charset.isEmpty() || choice.refusal != detection.reason) {
            if (!declared.refusal.isEmpty())
                choice.refusal += tr("; ") + declared.refusal;
            return choice;
        }
        choice.refusal.clear();
        choice.charset = declared.charset;
        choice.declaredBy = declared.declaration;
    } else {
        choice.charset = detection.charset;
    }
    if (CharsetCatalogue::writesByteOrderMark(target))
        choice.alreadyInTarget = choice.charset == kUtf8 && content.startsWith(kUtf8Bom);
    else
        choice.alreadyInTarget = choice.charset == target;
    return choice;
}

RecodePlan RecodeBatch::plan(const QByteArray &content, const QString &rowSource) const
{
    RecodePlan plan;
    const SourceChoice source = chooseSource(content, rowSource);
    plan.detected = source.detected;
    plan.sourceChosen = source.chosen;
    if (!source.refusal.isEmpty()) {
        plan.reason = source.refusal;
        plan.actionText = tr("будет отказано: %1").arg(source.refusal);
        return plan;
    }
    plan.source = source.asciiOnly ? QStringLiteral("ASCII") : source.charset;
    if (source.alreadyInTarget) {
        plan.action = RecodePlan::Unchanged;
        plan.actionText = source.asciiOnly ? tr("только ASCII — не изменится")
                                           : tr("уже в %1 — не изменится").arg(m_options.toCharset);
        return plan;
    }
    const ContentRecodeResult recoded =
        recodeContent(content, source.charset, m_options.toCharset, m_options.useLookAlikes);
    if (recoded.outcome == ContentRecodeResult::Refused) {
        plan.reason = recoded.reason;
        plan.actionText = tr("будет отказано: %1").arg(recoded.reason);
        return plan;
    }
    if (recoded.outcome == ContentRecodeResult::Unchanged) {
        plan.action = RecodePlan::Unchanged;
        plan.actionText = tr("не изменится ни один байт");
        return plan;
    }
    const QVector<CharsetDeclaration> wrong =
        falseDeclarations(findCharsetDeclarations(recoded.bytes), m_options.toCharset);
    if (!wrong.isEmpty() && !m_options.fixDeclaration) {
        plan.reason = tr("в файле объявлена другая кодировка, а после перекодировки объявление стало бы неверным");
        plan.actionText = tr("будет отказано: %1").arg(plan.reason);
        return plan;
    }
    plan.action = RecodePlan::Recode;
    plan.actionText = tr("перекодируется из %1").arg(source.charset);
    plan.forcedOver = source.forcedOver;
    if (!source.forcedOver.isEmpty())
        plan.actionText += tr(" (принудительно: файл %1)").arg(source.forcedOver);
    return plan;
}

QString RecodeBatch::rewriteWithBackup(const QString &path, const FileContentReadResult &file,
                                       const QByteArray &content)
{
    // Everything that can refuse the file is checked before its backup is made: a file that
    // can't be opened for writing (no write permission, a special file) never touches the
    // backup's name.
    const QByteArray &original = file.bytes;
    const FileTimes &times = file.times;
    InPlaceRewrite rewrite(path);
    if (!rewrite.openAsRead(file.identity, original.size(), times))
        return tr("не удалось открыть файл для записи: %1").arg(rewrite.errorString());
    PendingBackup backup;
    const QString backupPath = path + m_options.backupExtension;
    if (m_options.withBackup) {
        say(tr("Создание резервной копии %1").arg(path), true);
        const QString backupError = backup.prepare(path, backupPath, times);
        if (!backupError.isEmpty()) {
            say(tr("Не удалось создать резервную копию для %1").arg(path), false);
            return tr("не удалось создать резервную копию %1: %2").arg(backupPath, russianFileError(backupError));
        }
    }
    // The content read before doubles as the copy that a failed rewrite puts back.
    rewrite.setOriginal(original);
    if (!rewrite.write(content) || !rewrite.commit())
        return tr("не удалось записать файл: %1").arg(rewrite.errorString());
    restoreFileTimes(path, times);
    if (!m_options.withBackup)
        return QString();
    const QString backupError = backup.commit();
    if (backupError.isEmpty())
        return QString();
    // A recoded file without the backup the user asked for is not done: it gets its old bytes back.
    say(tr("Не удалось создать резервную копию для %1").arg(path), false);
    const TextFileWriteResult undone = replaceFileContent(path, original, content, times);
    if (undone.ok)
        return tr("не удалось создать резервную копию %1: %2").arg(backupPath, russianFileError(backupError));
    return tr("не удалось создать резервную копию %1: %2; файл перекодирован, его прежнее содержимое осталось в %3")
        .arg(backupPath, russianFileError(backupError), backup.keep());
}

namespace {

FileOutcome finished(const QString &path, FileOutcome::Kind kind, const QString &logLine)
{
    FileOutcome outcome;
    outcome.kind = kind;
    outcome.path = path;
    outcome.logLine = logLine;
    return outcome;
}
}  // namespace

namespace {

// Reads a file in pieces that end on a line end where there is one, else on a character
// boundary, so that each piece can be judged as a text of its own.
class PieceReader
{
public:
    PieceReader(const QString &path, qint64 pieceBytes)
        : m_file(path)
        , m_pieceBytes(pieceBytes)
    {
    }

    bool open() { return m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    QString errorString() const { return m_file.errorString(); }
    bool failed() const { return m_failed; }

    // The next piece; false at the end or on a read error (failed() then says so). The piece's
    // own memory is reused: a fresh one for every piece costs the system a page fault per page.
    bool next(QByteArray &piece)
    {
        const int rest = m_rest.size();
        piece.resize(rest + int(m_pieceBytes));
        std::memcpy(piece.data(), m_rest.constData(), size_t(rest));
        m_rest.resize(0);
        qint64 count = 0;
        qint64 got = 0;
        // A read may return less than asked before the end (a pipe, a network file system).
        while (count < m_pieceBytes && (got = m_file.read(piece.data() + rest + count, m_pieceBytes - count)) > 0)
            count += got;
        if (got < 0) {
            m_failed = true;
            return false;
        }
        piece.resize(rest + int(count));
        if (piece.isEmpty())
            return false;
        if (count == m_pieceBytes) {
            // The end of the piece goes with the next one, up to the last line end in its second half.
            int cut = piece.lastIndexOf('\n');
            if (cut < piece.size() / 2) {
                cut = piece.size() - 1;
                for (int back = 0; back < 3 && cut > 0 && (uchar(piece.at(cut)) & 0xC0) == 0x80; ++back)
                    --cut;
                --cut;
            }
            m_rest.append(piece.constData() + cut + 1, piece.size() - cut - 1);
            piece.truncate(cut + 1);
        }
        return true;
    }

private:
    QFile m_file;
    qint64 m_pieceBytes;
    QByteArray m_rest;
    bool m_failed = false;
};

}  // namespace

RecodeBatch::SourceChoice RecodeBatch::chooseSourceInPieces(const QString &path, const QString &rowSource,
                                                            QString *readError) const
{
    SourceChoice choice;
    const QString fixedSource = rowSource.isEmpty() && !m_options.detectsSource() ? m_options.fromCharset : rowSource;
    const QString &target = m_options.toCharset;
    PieceReader reader(path, m_pieceBytes);
    if (!reader.open()) {
        *readError = reader.errorString();
        return choice;
    }
    bool first = true;
    QStringList found;  // the charsets that pieces were read in confidently, in order
    QString unsure;  // why a piece with too little text to judge could not be read
    QString unsureCandidate;
    const bool checksSource = !fixedSource.isEmpty() && fixedSource != target;
    // With a chosen source the same pass also checks that the file is text and recodes exactly,
    // so that the rewrite needn't read it once more for that.
    ByteRecoder exactness(fixedSource, target, m_options.useLookAlikes);
    bool text = checksSource && exactness.isValid();
    qint64 checkedBytes = 0;
    // What one piece says, found without looking at the others, so that two pieces can be judged
    // at once on two processors; the verdicts are then taken in the file's order.
    struct Verdict
    {
        Contradiction contradiction;
        CharsetDetection detection;
        QString refusal;
    };
    const auto judge = [&](const QByteArray &piece) {
        Verdict verdict;
        if (checksSource) {
            verdict.contradiction = contradictionOfFixedSource(piece, fixedSource);
        } else if (fixedSource.isEmpty()) {
            verdict.detection = detectCharset(piece);
            if (!verdict.detection.isAscii)
                verdict.refusal = refusalOfDetection(piece, verdict.detection);
        }
        return verdict;
    };
    // Takes the next verdict; false when it decides the file (a refusal).
    const auto take = [&](const QByteArray &piece, const Verdict &verdict) {
        if (first)
            choice.startsWithMark = piece.startsWith(kUtf8Bom);
        if (text) {
            text =
                first ? binaryContentReason(piece).isEmpty() : !std::memchr(piece.constData(), 0, size_t(piece.size()));
            exactness.feed(piece.constData(), piece.size(), nullptr);
            checkedBytes += piece.size();
        }
        first = false;
        if (!fixedSource.isEmpty()) {
            if (!checksSource || !choice.forcedOver.isEmpty() || verdict.contradiction.refusal.isEmpty())
                return true;
            if (!m_options.forceSource) {
                choice.refusal = verdict.contradiction.refusal;
                return false;
            }
            choice.forcedOver = verdict.contradiction.looksLike;
            return true;
        }
        const CharsetDetection &detection = verdict.detection;
        if (detection.isAscii)
            return true;
        const QString &refusal = verdict.refusal;
        if (refusal.isEmpty()) {
            if (!found.contains(detection.charset))
                found.append(detection.charset);
        } else if (detection.tooLittleText && refusal == detection.reason) {
            if (unsure.isEmpty()) {
                unsure = refusal;
                unsureCandidate = detection.candidates.isEmpty() ? QString() : detection.candidates.first().charset;
            }
        } else {
            choice.refusal = refusal;
            return false;
        }
        if (found.size() > 1) {
            choice.refusal = mixedRefusal(found.at(0), found.at(1));
            return false;
        }
        return true;
    };
    QByteArray piece;
    QByteArray nextPiece;
    while (reader.next(piece)) {
        if (!reader.next(nextPiece)) {
            if (!take(piece, judge(piece)))
                return choice;
            break;
        }
        Verdict nextVerdict;
        std::thread other([&]() { nextVerdict = judge(nextPiece); });
        const Verdict verdict = judge(piece);
        other.join();
        if (!take(piece, verdict) || !take(nextPiece, nextVerdict))
            return choice;
    }
    if (reader.failed()) {
        *readError = reader.errorString();
        return choice;
    }
    if (!fixedSource.isEmpty()) {
        choice.chosen = true;
        choice.charset = fixedSource;
        if (text) {
            exactness.finish(nullptr);
            if (exactness.isExact() && !exactness.outputIsInput())
                choice.checkedBytes = checkedBytes;
        }
        return choice;
    }
    if (found.isEmpty() && unsure.isEmpty()) {
        choice.charset = kUtf8;
        choice.asciiOnly = true;
        choice.alreadyInTarget = !CharsetCatalogue::writesByteOrderMark(target);
        choice.detected = QStringLiteral("ASCII");
        return choice;
    }
    // A piece too short to judge counts only when its best reading is the charset of the rest.
    if (found.isEmpty() || (!unsure.isEmpty() && unsureCandidate != found.first())) {
        choice.refusal = unsure;
        return choice;
    }
    choice.charset = found.first();
    choice.detected = choice.charset;
    if (CharsetCatalogue::writesByteOrderMark(target))
        choice.alreadyInTarget = choice.charset == kUtf8 && choice.startsWithMark;
    else
        choice.alreadyInTarget = choice.charset == target;
    return choice;
}

FileOutcome RecodeBatch::recodeBigFile(const QString &path, const QString &rowSource)
{
    const QByteArray identity = BatchJournal::fileIdentity(path);
    const auto seen = m_seen.constFind(identity);
    if (!identity.isEmpty() && seen != m_seen.constEnd()) {
        if (seen->done) {
            return finished(path, FileOutcome::Unchanged,
                            tr("Файл %1 уже перекодирован в этом запуске под именем %2").arg(path, seen->path));
        }
        return refused(path, tr("это тот же файл, что и %1, который перекодировать не удалось").arg(seen->path));
    }
    m_seen.insert(identity, {path, false});
    const FileTimes times = readFileTimes(path);
    const QString &target = m_options.toCharset;

    // The first pass reads the whole file once, piece by piece, and checks it as a whole content is.
    QString readError;
    const SourceChoice source = chooseSourceInPieces(path, rowSource, &readError);
    if (!readError.isEmpty())
        return refused(path, tr("не удалось прочитать файл: %1").arg(russianFileError(readError)));
    if (!source.refusal.isEmpty())
        return refused(path, source.refusal);
    const QString foundSource = source.asciiOnly ? QStringLiteral("ASCII") : source.charset;
    const QString sourceName = source.chosen
        ? (rowSource.isEmpty() ? source.charset : tr("%1 (выбрана для этого файла)").arg(source.charset))
        : tr("%1 (определена автоматически)").arg(foundSource);
    if (source.alreadyInTarget) {
        m_seen[identity].done = true;
        if (source.asciiOnly) {
            return finished(
                path, FileOutcome::Unchanged,
                tr("Файл не изменён: в нём только символы ASCII, одинаковые во всех кодировках, файл: %1").arg(path));
        }
        return finished(path, FileOutcome::Unchanged, tr("Файл уже в кодировке %1, не изменён: %2").arg(target, path));
    }
    // A declaration sits at the start of a file; a big file's is not rewritten, only checked.
    {
        QFile head(path);
        if (head.open(QIODevice::ReadOnly)) {
            const QVector<CharsetDeclaration> wrong =
                falseDeclarations(findCharsetDeclarations(head.read(m_pieceBytes)), target);
            if (!wrong.isEmpty()) {
                QStringList declared;
                for (const CharsetDeclaration &declaration : wrong)
                    declared.append(describeDeclaration(declaration));
                return refused(path,
                               tr("в файле объявлена другая кодировка (%1), а после перекодировки в %2 "
                                  "объявление стало бы неверным; в файлах больше %3 МиБ оно не исправляется")
                                   .arg(declared.join(tr("; ")), target)
                                   .arg(m_wholeFileBytes / (1024 * 1024)));
            }
        }
    }
    // Everything that can refuse the file comes before its backup: a file that can't be written
    // never touches the backup's name.
    {
        // A file gone since the check is not made again, empty, by the probe.
        QFile probe(path);
        if (!probe.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            return refused(path,
                           tr("не удалось открыть файл для записи: %1").arg(russianFileError(probe.errorString())));
    }
    PendingBackup backup;
    const QString backupPath = path + m_options.backupExtension;
    if (m_options.withBackup) {
        say(tr("Создание резервной копии %1").arg(path), true);
        const QString backupError = backup.prepare(path, backupPath, times);
        if (!backupError.isEmpty()) {
            say(tr("Не удалось создать резервную копию для %1").arg(path), false);
            return refused(
                path, tr("не удалось создать резервную копию %1: %2").arg(backupPath, russianFileError(backupError)));
        }
    }
    const FileRecodeResult recoded =
        recodeFileInPlace(path, source.charset, target, m_options.useLookAlikes, source.checkedBytes);
    if (recoded.outcome == FileRecodeResult::Refused)
        return refused(path, recoded.reason);
    if (recoded.outcome == FileRecodeResult::Failed)
        return refused(path, tr("не удалось записать файл: %1").arg(russianFileError(recoded.reason)));
    if (recoded.outcome == FileRecodeResult::Unchanged) {
        m_seen[identity].done = true;
        return finished(path, FileOutcome::Unchanged,
                        tr("Файл не изменён: перекодировка с %1 на %2 не меняет в нём ни байта, файл: %3")
                            .arg(sourceName, target, path));
    }
    if (m_options.withBackup) {
        const QString backupError = backup.commit();
        if (!backupError.isEmpty()) {
            say(tr("Не удалось создать резервную копию для %1").arg(path), false);
            return refused(path,
                           tr("не удалось создать резервную копию %1: %2; файл перекодирован, его прежнее "
                              "содержимое осталось в %3")
                               .arg(backupPath, russianFileError(backupError), backup.keep()));
        }
    }
    QString line = tr("Изменена кодировка с %1 на %2, файл: %3").arg(sourceName, target, path);
    if (recoded.lookAlikes > 0)
        line += tr(" (заменено похожими символами: %1)").arg(recoded.lookAlikes);
    if (!source.forcedOver.isEmpty())
        line += tr(" — перекодирован принудительно, хотя файл %1").arg(source.forcedOver);
    // Its original is not held whole, so the journal can't give it back.
    if (m_recorder)
        line += tr(" (отменить это изменение нельзя: файл больше %1 МиБ)").arg(m_wholeFileBytes / (1024 * 1024));
    m_seen[identity].done = true;
    FileOutcome outcome = finished(path, FileOutcome::Done, line);
    outcome.change = tr("%1 → %2").arg(foundSource, target);
    return outcome;
}

FileOutcome RecodeBatch::recodeFile(const QString &path, const QString &rowSource)
{
    // Read and check everything first: only a file that really changes gets a backup and a rewrite.
    const FileContentReadResult file = readFileContent(path, m_wholeFileBytes);
    if (file.tooBig)
        return recodeBigFile(path, rowSource);
    if (!file.ok) {
        if (m_readRefusal.isEmpty() || file.errorString != m_readError) {
            m_readError = file.errorString;
            m_readRefusal = tr("не удалось прочитать файл: %1").arg(file.errorString);
        }
        return refused(path, m_readRefusal);
    }
    const auto seen = m_seen.constFind(file.identity);
    if (seen != m_seen.constEnd()) {
        // Converting it again would take the converted bytes for source bytes.
        if (seen->done) {
            return finished(path, FileOutcome::Unchanged,
                            tr("Файл %1 уже перекодирован в этом запуске под именем %2").arg(path, seen->path));
        }
        return refused(path, tr("это тот же файл, что и %1, который перекодировать не удалось").arg(seen->path));
    }
    m_seen.insert(file.identity, {path, false});

    const QString &target = m_options.toCharset;
    const SourceChoice source = chooseSource(file.bytes, rowSource);
    if (!source.refusal.isEmpty())
        return refused(path, source.refusal);
    // How the log names the source: the charset the user chose, or what was found in the bytes.
    const QString foundSource = source.asciiOnly ? QStringLiteral("ASCII") : source.charset;
    QString sourceName = source.charset;
    if (!source.chosen) {
        sourceName = source.declaredBy.isEmpty()
            ? tr("%1 (определена автоматически)").arg(foundSource)
            : tr("%1 (взята из объявления кодировки в файле: %2)").arg(foundSource, source.declaredBy);
    } else if (!rowSource.isEmpty()) {
        sourceName = tr("%1 (выбрана для этого файла)").arg(source.charset);
    }
    if (source.alreadyInTarget) {
        // Nothing to write: the file keeps its bytes, its times and its identity.
        m_seen[file.identity].done = true;
        if (source.asciiOnly) {
            return finished(
                path, FileOutcome::Unchanged,
                tr("Файл не изменён: в нём только символы ASCII, одинаковые во всех кодировках, файл: %1").arg(path));
        }
        return finished(path, FileOutcome::Unchanged,
                        source.declaredBy.isEmpty()
                            ? tr("Файл уже в кодировке %1, не изменён: %2").arg(target, path)
                            : tr("Файл уже в кодировке %1 (взята из объявления кодировки в файле: %2), не изменён: %3")
                                  .arg(target, source.declaredBy, path));
    }
    const ContentRecodeResult recoded = recodeContent(file.bytes, source.charset, target, m_options.useLookAlikes);
    if (recoded.outcome == ContentRecodeResult::Refused)
        return refused(path, recoded.reason);
    if (recoded.outcome == ContentRecodeResult::Unchanged) {
        // Nothing to write: the file keeps its bytes, its times and its identity, and needs no backup.
        m_seen[file.identity].done = true;
        return finished(path, FileOutcome::Unchanged,
                        tr("Файл не изменён: перекодировка с %1 на %2 не меняет в нём ни байта, файл: %3")
                            .arg(sourceName, target, path));
    }

    // A file that names its own charset is recoded only if the name will be true afterwards. The
    // names are ASCII, so they are found in the recoded bytes where they were in the original.
    QByteArray content = recoded.bytes;
    const QVector<CharsetDeclaration> wrongDeclarations = falseDeclarations(findCharsetDeclarations(content), target);
    QStringList declared;
    QStringList declaredNames;
    bool contradictsDetection = false;  // names another charset of the catalogue than the one found
    for (const CharsetDeclaration &declaration : wrongDeclarations) {
        declared.append(describeDeclaration(declaration));
        if (!declaredNames.contains(declaration.name))
            declaredNames.append(declaration.name);
        contradictsDetection = contradictsDetection ||
            (!source.chosen && !catalogueCharsetOfDeclaredName(declaration.name).isEmpty() &&
             !declarationNames(declaration, source.charset));
    }
    if (!wrongDeclarations.isEmpty()) {
        if (!m_options.fixDeclaration && contradictsDetection) {
            // The content outweighs a name: the detection was confident, or it would not be here.
            return refused(path,
                           tr("в файле объявлена другая кодировка (%1), а по содержимому он в %3; после "
                              "перекодировки в %2 объявление стало бы неверным; исправить его вместе с файлом "
                              "можно флажком «Исправлять объявление кодировки»")
                               .arg(declared.join(tr("; ")), target, source.charset));
        }
        if (!m_options.fixDeclaration) {
            return refused(path,
                           tr("в файле объявлена другая кодировка (%1), а после перекодировки в %2 объявление "
                              "стало бы неверным; исправить его вместе с файлом можно флажком «Исправлять "
                              "объявление кодировки»")
                               .arg(declared.join(tr("; ")), target));
        }
        content = rewriteCharsetDeclarations(content, wrongDeclarations, target);
    }

    if (m_recorder) {
        RewriteFacts facts;
        facts.identity = file.identity;
        facts.characterForCharacter = recoded.lookAlikes == 0 && wrongDeclarations.isEmpty();
        m_recorder->recordRewrite(path, file.bytes, content, source.charset, target, file.times, facts);
    }
    const QString writeError = rewriteWithBackup(path, file, content);
    if (!writeError.isEmpty())
        return refused(path, writeError);
    QString line = tr("Изменена кодировка с %1 на %2, файл: %3").arg(sourceName, target, path);
    if (recoded.lookAlikes > 0)
        line += tr(" (заменено похожими символами: %1)").arg(recoded.lookAlikes);
    if (!wrongDeclarations.isEmpty())
        line += tr(" (объявление кодировки исправлено: %1 → %2)").arg(declaredNames.join(tr(", ")), target);
    if (!source.forcedOver.isEmpty())
        line += tr(" — перекодирован принудительно, хотя файл %1").arg(source.forcedOver);
    m_seen[file.identity].done = true;
    FileOutcome outcome = finished(path, FileOutcome::Done, line);
    outcome.change = tr("%1 → %2").arg(foundSource, target);
    return outcome;
}
