#include "text/textfile.h"

#include "text/charsetcatalogue.h"

#include "text/charsetcodec.h"
#include "text/conversionpieces.h"
#include "text/inplacerewrite.h"
#include "text/oserrors.h"
#include "text/specialfile.h"
#include "text/textlimits.h"
#include "text/utf8.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <algorithm>
#include <cstring>

#include <new>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Files are converted piece by piece, so that no second whole copy of a big content is held.
constexpr int kReadChunkBytes = 64 * 1024;
constexpr int kWriteChunkChars = 32 * 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("TextFile", text);
}

QString unknownCharsetError(const QString &charset)
{
    return tr("Неизвестная кодировка: %1").arg(charset);
}

}  // namespace

TextFileReadResult readTextFile(const QString &path, const QString &charset)
{
    TextFileReadResult result;
    result.times = readFileTimes(path);
    result.created = result.times.created;
    result.lastModified = result.times.lastModified;

    QTextCodec *codec = codecForCharset(charset);
    if (!codec) {
        result.errorString = unknownCharsetError(charset);
        return result;
    }
    // Only something that exists can be a FIFO or a device.
    if (result.lastModified.isValid() && isSpecialFile(path)) {
        result.errorString = specialFileError();
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.errorString = fileErrorText(file);
        return result;
    }
    const qint64 size = file.size();
    if (size > kMaxTextChars) {
        result.errorString = tr("Файл слишком велик: %1 байт").arg(size);
        return result;
    }

    // A UTF-8 piece never ends inside a sequence: the bytes of a sequence that the read cut off
    // wait for the next piece. The decoder then sees no piece boundary at all, and invalid bytes
    // come out exactly as in one conversion of the whole file.
    const bool isUtf8 = codec->mibEnum() == utf8::kMib;
    QTextCodec::ConverterState state;
    QString text;
    text.reserve(int(std::max<qint64>(size, 0)));
    adviseHugePages(text.data(), qint64(text.capacity()) * qint64(sizeof(QChar)));
    QByteArray chunk(kReadChunkBytes + utf8::kMaxCarry, Qt::Uninitialized);
    int carried = 0;
    // The piece where the first invalid byte was met, kept to find that byte afterwards.
    QByteArray invalidPiece;
    qint64 invalidPieceAt = -1;  // where the piece's text starts in `text`
    bool atStart = true;
    for (;;) {
        const qint64 count = file.read(chunk.data() + carried, kReadChunkBytes);
        if (count < 0) {
            result.errorString = fileErrorText(file);
            return result;
        }
        const int available = carried + int(count);
        const int pieceEnd = isUtf8 && count > 0 ? utf8::pieceEnd(chunk.constData(), available) : available;
        const int invalidBefore = state.invalidChars;
        const QString piece = codec->toUnicode(chunk.constData(), pieceEnd, &state);
        if (state.invalidChars > invalidBefore && invalidPieceAt < 0) {
            // The decoder dropped a mark at the start of the file from the text, not from the bytes.
            const bool marked = atStart && pieceEnd >= 3 && std::memcmp(chunk.constData(), "\xEF\xBB\xBF", 3) == 0;
            invalidPiece = QByteArray(chunk.constData() + (marked ? 3 : 0), pieceEnd - (marked ? 3 : 0));
            invalidPieceAt = text.size();
        }
        if (count == 0 && state.remainingChars > 0 && invalidPieceAt < 0) {
            // Only a sequence cut off by the end of the file.
            invalidPiece = QByteArray(chunk.constData() + pieceEnd - state.remainingChars, state.remainingChars);
            invalidPieceAt = text.size() + piece.size();
        }
        if (text.size() + qint64(piece.size()) > kMaxTextChars) {
            result.errorString = tr("Файл слишком велик: %1 байт").arg(size);
            return result;
        }
        text += piece;
        // A mark (EF BB BF) is dropped only at the very start of the file.
        if (pieceEnd > 0) {
            state.flags |= QTextCodec::IgnoreHeader;
            atStart = false;
        }
        carried = available - pieceEnd;
        std::memmove(chunk.data(), chunk.constData() + pieceEnd, size_t(carried));
        if (count == 0)
            break;
    }
    // A sequence cut off by the end of the file: one replacement per byte, as a whole-file
    // conversion gives.
    result.invalid.count = state.invalidChars + state.remainingChars;
    if (state.remainingChars > 0)
        text += QString(state.remainingChars, QChar::ReplacementCharacter);
    if (result.invalid.count > 0 && isUtf8 && invalidPieceAt >= 0) {
        const qint64 at = std::max<qint64>(utf8::firstIllFormed(invalidPiece.constData(), invalidPiece.size()), 0);
        result.invalid.first = uchar(invalidPiece.at(int(at)));
        placeInText(text, invalidPieceAt + utf8::unitsIn(invalidPiece.constData(), at), result.invalid);
    }
    result.ok = true;
    result.text = std::move(text);
    return result;
}

TextFileWriteResult writeTextFile(const QString &path, const QString &text, const QString &charset, bool textMode)
{
    TextFileWriteResult result;
    const bool withBom = CharsetCatalogue::writesByteOrderMark(charset);
    const QString codecName = withBom ? QStringLiteral("utf-8") : charset;
    QTextCodec *codec = codecForCharset(codecName);
    if (!codec) {
        result.errorString = unknownCharsetError(codecName);
        return result;
    }
#ifdef Q_OS_WIN
    const bool crlfLineEnds = textMode;
#else
    Q_UNUSED(textMode)  // the platform's line end is the line feed itself
    const bool crlfLineEnds = false;
#endif

    InPlaceRewrite rewrite(path);
    if (!rewrite.open()) {
        result.errorString = rewrite.errorString();
        return result;
    }
    bool written = !withBom || rewrite.write("\xEF\xBB\xBF", 3);
    const bool isUtf8 = codec->mibEnum() == utf8::kMib;
    const QChar *chars = text.constData();
    QByteArray bytes;
    int done = 0;
    while (written && done < text.size()) {
        int count = std::min(kWriteChunkChars, text.size() - done);
        // A surrogate pair is never split between two pieces.
        if (done + count < text.size() && chars[done + count - 1].isHighSurrogate())
            ++count;
        qint64 lost = 0;
        if (!isUtf8) {
            QTextCodec::ConverterState state;
            bytes = codec->fromUnicode(chars + done, count, &state);
            lost = state.invalidChars;
        } else if (!utf8::encodeBmp(chars + done, count, bytes)) {
            lost = utf8::countLoneSurrogates(chars + done, count);
            bytes = codec->fromUnicode(chars + done, count);
        }
        if (lost > 0 && result.unmappable.isExact()) {
            QByteArray ignored;
            const PieceLoss loss = encodePiece(codec, chars + done, count, false, ignored);
            result.unmappable.first = loss.firstChar;
            placeInText(text, done + std::max(loss.firstAt, 0), result.unmappable);
        }
        result.unmappable.count += lost;
        if (crlfLineEnds)
            bytes.replace("\n", "\r\n");
        written = rewrite.write(bytes);
        done += count;
    }
    if (written && rewrite.commit()) {
        result.ok = true;
        return result;
    }
    result.errorString = rewrite.errorString();
    return result;
}

#ifdef Q_OS_UNIX
namespace {

// Reads the regular file `name` of `size` bytes (as its stat said) into `result`.
void readRegularFile(const QByteArray &name, qint64 size, qint64 wholeUpTo, FileContentReadResult &result)
{
    if (wholeUpTo >= 0 && size > wholeUpTo) {
        result.tooBig = true;
        return;
    }
    if (size > kMaxFileBytesInMemory) {
        result.errorString = tr("Файл слишком велик: %1 байт").arg(size);
        return;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.errorString = systemErrorText(errno);
        return;
    }
    try {
        result.bytes.resize(int(size));
        adviseHugePages(result.bytes.data(), size);
    } catch (const std::bad_alloc &) {
        ::close(fd);
        result.errorString = tr("Недостаточно памяти, чтобы прочитать файл целиком");
        return;
    }
    qint64 done = 0;
    while (done < size) {
        const ssize_t count = ::read(fd, result.bytes.data() + done, size_t(size - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            result.errorString = systemErrorText(errno);
            result.bytes.clear();
            ::close(fd);
            return;
        }
        if (count == 0)
            break;
        done += count;
    }
    ::close(fd);
    // A file that shrank meanwhile is taken as it is now; one that changed at all since the stat
    // is refused when it is opened for writing (InPlaceRewrite::openAsRead).
    result.bytes.resize(int(done));
    result.ok = true;
}

}  // namespace
#endif

FileContentReadResult readFileContent(const QString &path, qint64 wholeUpTo)
{
    FileContentReadResult result;
    qint64 size = -1;
#ifdef Q_OS_UNIX
    // One stat gives the size, the times, the identity and the kind of file before the file is
    // opened: opening a device or a pipe can block or have effects of its own.
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            result.errorString = specialFileError();
            return result;
        }
        result.identity = QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
        result.times.hasExactModified = true;
        result.times.lastModifiedNsecs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        // In UTC: a date in local time would cost a look at the time zone for each file.
        result.times.lastModified = QDateTime::fromMSecsSinceEpoch(result.times.lastModifiedNsecs / 1000000, Qt::UTC);
        // The creation time can't be set here, so it isn't read either.
        if (S_ISREG(st.st_mode))
            size = st.st_size;
    } else {
        // What can't be stat'ed can't be opened either: the system's reason is the answer.
        result.errorString = systemErrorText(errno);
        return result;
    }
#else
    result.times = readFileTimes(path);
    if (result.times.lastModified.isValid() && isSpecialFile(path)) {
        result.errorString = specialFileError();
        return result;
    }
    result.identity = QFileInfo(path).canonicalFilePath().toUtf8();
#endif
#ifdef Q_OS_UNIX
    // A regular file is read with plain calls: a batch reads thousands of small files, and the
    // stat above already told everything that QFile would ask again.
    if (size >= 0) {
        readRegularFile(name, size, wholeUpTo, result);
        return result;
    }
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        result.errorString = fileErrorText(file);
        return result;
    }
    if (size < 0)
        size = file.size();
    if (wholeUpTo >= 0 && size > wholeUpTo) {
        result.tooBig = true;
        return result;
    }
    if (size > kMaxFileBytesInMemory) {
        result.errorString = tr("Файл слишком велик: %1 байт").arg(size);
        return result;
    }
    try {
        result.bytes.resize(int(size));
        adviseHugePages(result.bytes.data(), size);
    } catch (const std::bad_alloc &) {
        result.errorString = tr("Недостаточно памяти, чтобы прочитать файл целиком");
        return result;
    }
    qint64 done = 0;
    qint64 count = 0;
    while (done < size && (count = file.read(result.bytes.data() + done, size - done)) > 0)
        done += count;
    if (count < 0) {
        result.errorString = fileErrorText(file);
        result.bytes.clear();
        return result;
    }
    // A file that shrank meanwhile is taken as it is now; one that changed at all since the stat
    // is refused when it is opened for writing (InPlaceRewrite::openAsRead).
    result.bytes.resize(int(done));
    result.ok = true;
    return result;
}

namespace {

TextFileWriteResult replaceOpened(InPlaceRewrite &rewrite, const QString &path, const QByteArray &content,
                                  const QByteArray &original, const FileTimes &times)
{
    TextFileWriteResult result;
    // The content read before doubles as the copy that a failed rewrite puts back.
    rewrite.setOriginal(original);
    if (!rewrite.write(content) || !rewrite.commit()) {
        result.errorString = rewrite.errorString();
        return result;
    }
    restoreFileTimes(path, times);
    result.ok = true;
    return result;
}

}  // namespace

TextFileWriteResult replaceFileContent(const QString &path, const QByteArray &content, const QByteArray &original,
                                       const FileTimes &times)
{
    InPlaceRewrite rewrite(path);
    if (!rewrite.open()) {
        TextFileWriteResult result;
        result.errorString = rewrite.errorString();
        return result;
    }
    return replaceOpened(rewrite, path, content, original, times);
}

TextFileWriteResult replaceReadContent(const QString &path, const FileContentReadResult &read,
                                       const QByteArray &content, const FileTimes &times)
{
    InPlaceRewrite rewrite(path);
    if (!rewrite.openAsRead(read.identity, read.bytes.size(), read.times)) {
        TextFileWriteResult result;
        result.errorString = rewrite.errorString();
        return result;
    }
    return replaceOpened(rewrite, path, content, read.bytes, times);
}
