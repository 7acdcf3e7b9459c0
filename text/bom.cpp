#include "text/bom.h"

#include "text/batchrecorder.h"
#include "text/contenthash.h"
#include "text/filetimes.h"
#include "text/inplacerewrite.h"
#include "text/oserrors.h"
#include "text/specialfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <new>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

constexpr int kMarkSize = 3;
// Files up to this size are rewritten from memory; bigger ones piece by piece, in pieces of
// this size, so that no file costs more memory than this.
constexpr qint64 kPieceBytes = 1024 * 1024;
// Up to this size a file is read whole at once instead of its first three bytes first.
constexpr qint64 kWholeReadBytes = 64 * 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("RemoveBomTab", text);
}

bool isMark(const QByteArray &bytes)
{
    return bytes == QByteArray::fromRawData("\xEF\xBB\xBF", kMarkSize);
}

BomRemovalResult openFailure(const QString &reason)
{
    return {false, false, tr("Не удалось открыть файл для обработки: ") + russianFileError(reason)};
}

BomRemovalResult writeFailure(const QString &reason)
{
    return {false, false, tr("Не удалось записать данные в файл: ") + russianFileError(reason)};
}

// Reads a small file whole from its beginning.
bool readWhole(QFile &file, qint64 size, QByteArray *content, QString *error)
{
    try {
        content->resize(int(size));
    } catch (const std::bad_alloc &) {
        *error = tr("Недостаточно памяти, чтобы прочитать файл целиком");
        return false;
    }
    qint64 done = 0;
    qint64 count = 0;
    while (done < size && (count = file.read(content->data() + done, size - done)) > 0)
        done += count;
    if (done == size)
        return true;
    *error = file.error() != QFileDevice::NoError ? fileErrorText(file) : tr("Файл не удалось прочитать целиком");
    return false;
}

// The hash of everything after the mark of a file bigger than a piece, read piece by piece.
bool hashAfterMark(QFile &file, qint64 size, QByteArray &piece, QByteArray *hash, QString *error)
{
    ContentHasher hasher;
    qint64 done = kMarkSize;
    if (!file.seek(done)) {
        *error = fileErrorText(file);
        return false;
    }
    while (done < size) {
        const qint64 count = file.read(piece.data(), std::min<qint64>(kPieceBytes, size - done));
        if (count <= 0) {
            *error = count < 0 ? fileErrorText(file) : tr("Файл не удалось прочитать целиком");
            return false;
        }
        hasher.addData(piece.constData(), count);
        done += count;
    }
    *hash = hasher.result();
    return true;
}

}  // namespace

bool hasUtf8Bom(const QString &path)
{
    if (isSpecialFile(path))
        return false;
    // Unbuffered, so that only the three bytes are read, not a whole buffer.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    return isMark(file.read(kMarkSize));
}

BomRemovalResult removeUtf8Bom(const QString &path, BatchRecorder *recorder, const QByteArray &identity)
{
    // A dangling symbolic link counts as missing too: opening it would create its target.
    InPlaceRewrite rewrite(path);
    if (!rewrite.openExisting())
        return rewrite.wasMissing() ? BomRemovalResult{false, false, tr("Нет такого файла")}
                                    : openFailure(rewrite.errorString());
    QFile &file = rewrite.file();
    const qint64 size = rewrite.originalSize();
    RewriteFacts facts;
    facts.identity = identity;
    // The times before anything is written, for undo.
    const FileTimes &times = rewrite.originalTimes();
    if (size <= kWholeReadBytes) {
        // A small file is read whole at once: one read costs what reading its first bytes would.
        QByteArray content;
        QString readError;
        if (!readWhole(file, size, &content, &readError))
            return openFailure(readError);
        if (!isMark(content.left(kMarkSize))) {
            // Nothing was written, so the file keeps its modification time.
            file.close();
            return {true, false, tr("В файле нет метки порядка байтов (BOM)")};
        }
        if (recorder) {
            ContentHasher hasher;
            hasher.addData(content.constData() + kMarkSize, size - kMarkSize);
            recorder->recordMarkRemoval(path, size, hasher.result(), times, facts);
        }
        // The content read here doubles as the copy that a failed rewrite puts back.
        rewrite.setOriginal(content);
        if (!rewrite.write(content.constData() + kMarkSize, size - kMarkSize) || !rewrite.commit())
            return writeFailure(rewrite.errorString());
        return {true, true, tr("Метка порядка байтов (BOM) удалена")};
    }
    if (!isMark(file.read(kMarkSize))) {
        file.close();
        return {true, false, tr("В файле нет метки порядка байтов (BOM)")};
    }

    // A bigger file is moved forward piece by piece, each piece read ahead of where it goes; its
    // original is kept in a copy next to it, which a failed rewrite puts back.
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    if (recorder) {
        QByteArray hash;
        QString readError;
        if (!hashAfterMark(file, size, piece, &hash, &readError))
            return openFailure(readError);
        recorder->recordMarkRemoval(path, size, hash, times, facts);
    }
    rewrite.keepOriginalInCopyAbove(kPieceBytes);
    if (!rewrite.keepOriginalNow())
        return writeFailure(rewrite.errorString());
    for (qint64 done = 0; done < size - kMarkSize;) {
        const qint64 count = file.seek(done + kMarkSize) ? file.read(piece.data(), kPieceBytes) : -1;
        if (count <= 0) {
            // Going out of scope, the rewrite puts the original back.
            return writeFailure(fileErrorText(file));
        }
        if (!file.seek(done) || !rewrite.write(piece.constData(), count))
            return writeFailure(rewrite.errorString());
        done += count;
    }
    if (!rewrite.commit())
        return writeFailure(rewrite.errorString());
    return {true, true, tr("Метка порядка байтов (BOM) удалена")};
}
