#include "text/textfile.h"

#include "text/charsetcodec.h"
#include "text/inplacerewrite.h"
#include "text/textlimits.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextCodec>
#include <QTextDecoder>

#include <algorithm>

namespace {

// Files are converted piece by piece, so that no second whole copy of a big content is held.
constexpr int kReadChunkBytes = 1024 * 1024;
constexpr int kWriteChunkChars = 512 * 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("TextFile", text);
}

QString unknownCharsetError(const QString &charset)
{
    return tr("Неизвестная кодировка: %1").arg(charset);
}

} // namespace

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.errorString = file.errorString();
        return result;
    }
    const qint64 size = file.size();
    if (size > kMaxTextChars) {
        result.errorString = tr("Файл слишком велик: %1 байт").arg(size);
        return result;
    }

    QTextDecoder decoder(codec);
    QString text;
    text.reserve(int(std::max<qint64>(size, 0)));
    QByteArray chunk(kReadChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(chunk.data(), chunk.size());
        if (count < 0) {
            result.errorString = file.errorString();
            return result;
        }
        if (count == 0)
            break;
        const QString piece = decoder.toUnicode(chunk.constData(), int(count));
        if (text.size() + qint64(piece.size()) > kMaxTextChars) {
            result.errorString = tr("Файл слишком велик: %1 байт").arg(size);
            return result;
        }
        text += piece;
    }
    result.ok = true;
    result.text = std::move(text);
    return result;
}

TextFileWriteResult writeTextFile(const QString &path, const QString &text, const QString &charset,
                                  bool textMode)
{
    TextFileWriteResult result;
    const bool withBom = charset.contains(QLatin1String("BOM"));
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
    const QChar *chars = text.constData();
    int done = 0;
    while (written && done < text.size()) {
        int count = std::min(kWriteChunkChars, text.size() - done);
        // A surrogate pair is never split between two pieces.
        if (done + count < text.size() && chars[done + count - 1].isHighSurrogate())
            ++count;
        QByteArray bytes = codec->fromUnicode(chars + done, count);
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
