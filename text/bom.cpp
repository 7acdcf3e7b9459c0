#include "text/bom.h"

#include "text/inplacerewrite.h"
#include "text/oserrors.h"
#include "text/specialfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <new>

namespace {

constexpr int kMarkSize = 3;
// Files up to this size are rewritten from memory; bigger ones piece by piece, in pieces of
// this size, so that no file costs more memory than this.
constexpr qint64 kPieceBytes = 1024 * 1024;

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

// Reads the file's whole content from the start; a content that doesn't fit into memory
// counts as unreadable, so the file is left alone.
bool readWhole(QFile &file, qint64 size, QByteArray *content, QString *error)
{
    try {
        if (file.seek(0))
            *content = file.read(size);
    } catch (const std::bad_alloc &) {
        *error = tr("Недостаточно памяти, чтобы прочитать файл целиком");
        return false;
    }
    if (content->size() == size)
        return true;
    *error = file.error() != QFileDevice::NoError ? fileErrorText(file) : tr("Файл не удалось прочитать целиком");
    return false;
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

BomRemovalResult removeUtf8Bom(const QString &path)
{
    // A dangling symbolic link counts as missing too: opening it would create its target.
    if (!QFileInfo::exists(path))
        return {false, false, tr("Нет такого файла")};

    InPlaceRewrite rewrite(path);
    if (!rewrite.open())
        return openFailure(rewrite.errorString());
    QFile &file = rewrite.file();
    if (!isMark(file.read(kMarkSize))) {
        // Nothing was written, so the file keeps its modification time.
        file.close();
        return {true, false, tr("В файле нет метки порядка байтов (BOM)")};
    }

    const qint64 size = file.size();
    if (size <= kPieceBytes) {
        QByteArray content;
        QString readError;
        if (!readWhole(file, size, &content, &readError))
            return openFailure(readError);
        // The content read here doubles as the copy that a failed rewrite puts back.
        rewrite.setOriginal(content);
        if (!rewrite.write(content.constData() + kMarkSize, size - kMarkSize) || !rewrite.commit())
            return writeFailure(rewrite.errorString());
        return {true, true, tr("Метка порядка байтов (BOM) удалена")};
    }

    // A bigger file is moved forward piece by piece, each piece read ahead of where it goes; its
    // original is kept in a copy next to it, which a failed rewrite puts back.
    rewrite.keepOriginalInCopyAbove(kPieceBytes);
    if (!rewrite.keepOriginalNow())
        return writeFailure(rewrite.errorString());
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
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
