#include "text/filerecode.h"

#include "text/byterecoder.h"
#include "text/filetimes.h"
#include "text/inplacerewrite.h"
#include "text/oserrors.h"
#include "text/specialfile.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>
#include <thread>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TextFile", text);
}

FileRecodeResult failed(const QString &reason)
{
    FileRecodeResult result;
    result.reason = russianFileError(reason);
    return result;
}

// Reads the next piece into `piece`; false at the end or on a read error (then `error` is set).
bool readPiece(QFile &file, QByteArray &piece, QString *error)
{
    piece.resize(int(kFileRecodePieceBytes));
    const qint64 count = file.read(piece.data(), piece.size());
    if (count < 0) {
        *error = file.errorString();
        piece.clear();
        return false;
    }
    piece.resize(int(count));
    return count > 0;
}

// Line and column of the byte at `offset`, counted from the text's start at `start`, read again
// from the file: only a refused file needs it, and only up to its first offender.
bool placeInFile(QFile &file, qint64 start, qint64 offset, bool utf8Bytes, ConversionFault &fault)
{
    if (!file.seek(start))
        return false;
    qint64 line = 1;
    qint64 column = 0;  // characters since the line's start
    qint64 at = start;
    QByteArray piece;
    QString error;
    while (at < offset && readPiece(file, piece, &error)) {
        const qint64 count = std::min<qint64>(piece.size(), offset - at);
        for (qint64 i = 0; i < count; ++i) {
            const uchar byte = uchar(piece.at(int(i)));
            if (byte == '\n') {
                ++line;
                column = 0;
            } else if (!utf8Bytes || (byte & 0xC0) != 0x80) {
                ++column;
            }
        }
        at += count;
    }
    fault.line = line;
    fault.column = column + 1;
    return at == offset;
}

// The first pass: is it text, and does it recode exactly? Changed when it does and changes;
// `size` gets how much was read.
FileRecodeResult checkWholeFile(const QString &path, ByteRecoder &check, const QString &fromCharset,
                                const QString &toCharset, bool useLookAlikes, qint64 *size)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return failed(source.errorString());
    QByteArray piece;
    QString readError;
    qint64 offset = 0;
    while (readPiece(source, piece, &readError)) {
        const QString notText = offset == 0 ? binaryContentReason(piece) : QString();
        const char *nul =
            offset == 0 ? nullptr : static_cast<const char *>(std::memchr(piece.constData(), 0, size_t(piece.size())));
        if (!notText.isEmpty() || nul) {
            FileRecodeResult result;
            result.outcome = FileRecodeResult::Refused;
            result.reason = !notText.isEmpty() ? notText : nulByteReason(offset + (nul - piece.constData()));
            return result;
        }
        check.feed(piece.constData(), piece.size(), nullptr);
        offset += piece.size();
    }
    if (!readError.isEmpty())
        return failed(readError);
    check.finish(nullptr);

    FileRecodeResult result;
    if (!check.isExact()) {
        result.outcome = FileRecodeResult::Refused;
        const bool invalid = !check.invalid().isExact();
        ConversionFault fault = invalid ? check.invalid() : check.unmappable();
        placeInFile(source, check.textStart(), invalid ? check.invalidOffset() : check.unmappableOffset(),
                    check.sourceIsUtf8(), fault);
        if (invalid) {
            result.invalid = fault;
            result.reason = describeInvalidBytes(fault, fromCharset);
        } else {
            result.unmappable = fault;
            result.reason = describeUnmappable(fault, toCharset);
            if (useLookAlikes)
                result.reason += tr(" (похожей замены для них нет)");
        }
        return result;
    }
    source.close();
    *size = offset;
    result.outcome = check.outputIsInput() ? FileRecodeResult::Unchanged : FileRecodeResult::Changed;
    return result;
}

}  // namespace

FileRecodeResult recodeFileInPlace(const QString &path, const QString &fromCharset, const QString &toCharset,
                                   bool useLookAlikes, qint64 checkedSize)
{
    if (isSpecialFile(path))
        return failed(specialFileError());
    ByteRecoder check(fromCharset, toCharset, useLookAlikes);
    if (!check.isValid()) {
        FileRecodeResult result;
        result.outcome = FileRecodeResult::Refused;
        result.reason = tr("Неизвестная кодировка: %1").arg(ByteRecoder::knows(fromCharset) ? toCharset : fromCharset);
        return result;
    }
    const FileTimes times = readFileTimes(path);

    QByteArray piece;
    QString readError;
    qint64 offset = checkedSize;
    FileRecodeResult result;
    if (checkedSize < 0) {
        const FileRecodeResult checked = checkWholeFile(path, check, fromCharset, toCharset, useLookAlikes, &offset);
        if (checked.outcome != FileRecodeResult::Changed)
            return checked;
    }

    // The second pass: the original is kept, then recoded from the kept copy over the file.
    InPlaceRewrite rewrite(path);
    rewrite.keepOriginalInCopyAbove(kFileRecodePieceBytes);
    if (!rewrite.open())
        return failed(rewrite.errorString());
    QByteArray small;  // the whole original, when it is small enough to be kept in memory
    QFile kept;
    if (rewrite.file().size() <= kFileRecodePieceBytes) {
        small = rewrite.file().read(kFileRecodePieceBytes + 1);
        if (small.size() != rewrite.file().size())
            return failed(tr("Файл изменился во время перекодировки"));
        rewrite.setOriginal(small);
    } else {
        if (!rewrite.keepOriginalNow())
            return failed(rewrite.errorString());
        kept.setFileName(rewrite.originalCopyPath());
        if (!kept.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return failed(kept.errorString());
    }
    ByteRecoder recoder(fromCharset, toCharset, useLookAlikes);
    QByteArray out;
    out.reserve(int(kFileRecodePieceBytes * recoder.maxExpansion() + 64));
    const auto writeOut = [&]() {
        const bool written = out.isEmpty() || rewrite.write(out);
        out.resize(0);
        return written;
    };
    if (!kept.isOpen()) {
        recoder.feed(small.constData(), small.size(), &out);
        if (!writeOut())
            return failed(rewrite.errorString());
    } else {
        // The next piece is read and recoded on another processor while this one is written.
        QByteArray next;
        next.reserve(out.capacity());
        bool more = readPiece(kept, piece, &readError);
        if (more)
            recoder.feed(piece.constData(), piece.size(), &out);
        while (more) {
            std::thread reader([&]() {
                more = readPiece(kept, piece, &readError);
                if (more)
                    recoder.feed(piece.constData(), piece.size(), &next);
            });
            const bool written = writeOut();
            reader.join();
            if (!written)
                return failed(rewrite.errorString());
            out.swap(next);
        }
        if (!readError.isEmpty())
            return failed(readError);
    }
    recoder.finish(&out);
    // The content changed since the check (another program wrote to it): the rewrite is
    // abandoned and puts the original back.
    if (!recoder.isExact() || recoder.consumed() != offset)
        return failed(tr("Файл изменился во время перекодировки"));
    if (!writeOut() || !rewrite.commit())
        return failed(rewrite.errorString());
    restoreFileTimes(path, times);
    result.outcome = FileRecodeResult::Changed;
    result.lookAlikes = recoder.lookAlikes();
    return result;
}
