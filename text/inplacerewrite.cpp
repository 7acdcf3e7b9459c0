#include "text/inplacerewrite.h"

#include "text/oserrors.h"
#include "text/specialfile.h"
#include "text/textlimits.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <QCoreApplication>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

qint64 g_keepInMemoryBytes = InPlaceRewrite::kDefaultKeepInMemoryBytes;
constexpr qint64 kCopyChunkBytes = 4 * 1024 * 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("InPlaceRewrite", text);
}

// Copies `size` bytes from the start of `from` to the start of `to`. Both files are positioned
// at their start. Where the system can copy between files itself, the bytes never pass through
// this process.
bool copyBytes(QFileDevice &from, QFileDevice &to, qint64 size, QString *error = nullptr)
{
#ifdef Q_OS_LINUX
    if (from.pos() == 0 && to.pos() == 0 && from.handle() >= 0 && to.handle() >= 0 && to.flush()) {
        loff_t fromOffset = 0;
        loff_t toOffset = 0;
        while (fromOffset < size) {
            const ssize_t count =
                ::copy_file_range(from.handle(), &fromOffset, to.handle(), &toOffset, size_t(size - fromOffset), 0);
            if (count <= 0) {
                if (count < 0 && error)
                    *error = qt_error_string(errno);
                break;
            }
        }
        if (fromOffset == size)
            return from.seek(size) && to.seek(size);
        if (fromOffset > 0)
            return false;  // a real failure half-way, not a missing system call
    }
#endif
    QByteArray buffer;
    while (size > 0) {
        buffer = from.read(std::min(size, kCopyChunkBytes));
        if (buffer.isEmpty() || to.write(buffer) != buffer.size()) {
            if (error)
                *error = to.error() != QFileDevice::NoError ? to.errorString() : from.errorString();
            return false;
        }
        size -= buffer.size();
    }
    return true;
}

}  // namespace

InPlaceRewrite::InPlaceRewrite(const QString &path)
    : m_file(path)
{
}

InPlaceRewrite::~InPlaceRewrite()
{
    // A rewrite abandoned half-way must not leave a mixed file behind.
    if (!m_finished && m_overwrittenEnd > 0)
        putOriginalBack();
}

void InPlaceRewrite::setKeepInMemoryLimit(qint64 bytes)
{
    g_keepInMemoryBytes = bytes;
}

qint64 InPlaceRewrite::keepInMemoryLimit()
{
    return g_keepInMemoryBytes;
}

bool InPlaceRewrite::open()
{
    return openFile(true);
}

bool InPlaceRewrite::openExisting()
{
    return openFile(false);
}

bool InPlaceRewrite::openFile(bool createMissing)
{
    // A file without any write permission is left alone even by a user the system would let
    // write it anyway (root): the bits say the file is meant to stay as it is.
#ifdef Q_OS_UNIX
    // One stat tells the kind of file, its permissions and its times.
    struct stat st;
    const bool existed = ::stat(QFile::encodeName(m_file.fileName()).constData(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        m_error = specialFileError();
        m_finished = true;
        return false;
    }
    if (existed && S_ISREG(st.st_mode) && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
        m_error = tr("Файл доступен только для чтения");
        m_finished = true;
        return false;
    }
    if (!existed && !createMissing) {
        m_missing = true;
        return refuse(tr("Нет такого файла"));
    }
    if (existed) {
        // The creation time can't be set here, so it isn't read either.
        m_originalTimes.hasExactModified = true;
        m_originalTimes.lastModifiedNsecs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        m_originalTimes.lastModified =
            QDateTime::fromMSecsSinceEpoch(m_originalTimes.lastModifiedNsecs / 1000000, Qt::UTC);
    }
#else
    if (isSpecialFile(m_file.fileName())) {
        m_error = specialFileError();
        m_finished = true;
        return false;
    }
    const QFileInfo info(m_file.fileName());
    const bool existed = info.exists();
    constexpr QFile::Permissions kAnyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (existed && info.isFile() && !(info.permissions() & kAnyWrite)) {
        m_error = tr("Файл доступен только для чтения");
        m_finished = true;
        return false;
    }
    if (!existed && !createMissing) {
        m_missing = true;
        return refuse(tr("Нет такого файла"));
    }
    if (existed)
        m_originalTimes = readFileTimes(m_file.fileName());
#endif
    const QIODevice::OpenMode mode = createMissing
        ? QIODevice::ReadWrite | QIODevice::Unbuffered
        : QIODevice::ReadWrite | QIODevice::Unbuffered | QIODevice::ExistingOnly;
    if (!m_file.open(mode)) {
        m_error = fileErrorText(m_file);
        m_finished = true;
        return false;
    }
    // Through a symbolic link, the file made is the link's target.
    if (!existed)
        m_createdPath = QFileInfo(m_file.fileName()).canonicalFilePath();
    m_originalSize = m_file.size();
    return true;
}

bool InPlaceRewrite::refuse(const QString &error)
{
    m_error = error;
    m_file.close();
    m_finished = true;
    return false;
}

bool InPlaceRewrite::openAsRead(const QByteArray &identity, qint64 size, const FileTimes &times)
{
#ifdef Q_OS_UNIX
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        // Said as open() says it, which looks at the permissions first.
        struct stat st;
        if (::stat(QFile::encodeName(m_file.fileName()).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
            return refuse(tr("Файл доступен только для чтения"));
        return refuse(fileErrorText(m_file));
    }
    // The same checks as open(), made on the file that was opened.
    struct stat st;
    if (::fstat(m_file.handle(), &st) != 0)
        return refuse(fileErrorText(m_file));
    if (!S_ISREG(st.st_mode))
        return refuse(specialFileError());
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        return refuse(tr("Файл доступен только для чтения"));
    m_originalTimes.hasExactModified = true;
    m_originalTimes.lastModifiedNsecs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    m_originalTimes.lastModified = QDateTime::fromMSecsSinceEpoch(m_originalTimes.lastModifiedNsecs / 1000000, Qt::UTC);
    m_originalSize = st.st_size;
    const QByteArray openedIdentity =
        QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
    const bool sameTime = !times.hasExactModified || times.lastModifiedNsecs == m_originalTimes.lastModifiedNsecs;
    if (openedIdentity != identity || m_originalSize != size || !sameTime)
        return refuse(tr("файл изменился после того, как был прочитан; запустите операцию ещё раз"));
    return true;
#else
    if (!open())
        return false;
    const QFileInfo info(m_file.fileName());
    if (m_originalSize != size || (times.lastModified.isValid() && info.lastModified() != times.lastModified) ||
        info.canonicalFilePath().toUtf8() != identity)
        return refuse(tr("файл изменился после того, как был прочитан; запустите операцию ещё раз"));
    return true;
#endif
}

void InPlaceRewrite::setOriginal(const QByteArray &content)
{
    // The caller has read up to the end; the new content starts at the beginning again, where
    // the system's positioned writes put it without a seek.
#ifndef Q_OS_UNIX
    if (m_file.pos() != 0 && !m_file.seek(0))
        return;
#endif
    if (content.size() == m_originalSize) {
        m_original = content;
        m_originalKept = true;
    }
}

bool InPlaceRewrite::keepOriginal()
{
    if (m_originalKept)
        return true;
    bool kept = m_originalSize == 0;
    const bool bounded = m_memoryBound >= 0;
    if (!kept && m_originalSize > (bounded ? m_memoryBound : g_keepInMemoryBytes)) {
        kept = keepOriginalInCopy();
        if (!kept && bounded) {
            m_error = m_copyError.isEmpty() ? tr("Не удалось сохранить исходное содержимое файла") : m_copyError;
            m_file.close();
            m_finished = true;
            return false;
        }
    }
    if (!kept && m_originalSize <= kMaxFileBytesInMemory) {
        m_file.seek(0);
        m_original = m_file.read(m_originalSize);
        kept = m_original.size() == m_originalSize;
        if (!kept)
            m_original.clear();
    }
    if (!kept || !m_file.seek(0)) {
        // Nothing has been written yet, so the file is still as it was.
        m_error = m_file.error() != QFileDevice::NoError ? fileErrorText(m_file)
                                                         : tr("Не удалось сохранить исходное содержимое файла");
        m_file.close();
        m_finished = true;
        return false;
    }
    m_originalKept = true;
    return true;
}

bool InPlaceRewrite::keepOriginalInCopy()
{
    const QFileInfo info(m_file.fileName());
    m_originalCopy = std::make_unique<QTemporaryFile>(info.absolutePath() + QLatin1String("/.") + info.fileName() +
                                                      QLatin1String(".XXXXXX"));
    // The copy gets its name before anything is written: the system may make it without one,
    // and a program killed in the middle of the rewrite would then take the only whole copy of
    // the original with it.
    if (m_originalCopy->open() && m_file.seek(0) && copyBytes(m_file, *m_originalCopy, m_originalSize, &m_copyError) &&
        m_originalCopy->flush() && QFileInfo::exists(m_originalCopy->fileName())) {
        return true;
    }
    if (m_copyError.isEmpty()) {
        m_copyError =
            m_originalCopy->error() != QFileDevice::NoError ? m_originalCopy->errorString() : m_file.errorString();
    }
    m_originalCopy.reset();
    m_file.unsetError();
    return false;
}

QString InPlaceRewrite::originalCopyPath() const
{
    return m_originalCopy ? m_originalCopy->fileName() : QString();
}

bool InPlaceRewrite::write(const char *data, qint64 size)
{
    if (m_finished || !keepOriginal())
        return false;
    // A short write keeps the system's reason to itself; writing the rest again brings it out.
    // Only what really reached the file needs putting back: under a file-size limit the bytes
    // beyond it could not be put back either.
    qint64 done = 0;
#ifdef Q_OS_UNIX
    // At the new content's own end, wherever reading left the file's position: no seek first.
    while (done < size) {
        const ssize_t count = ::pwrite(m_file.handle(), data + done, size_t(size - done), off_t(m_writtenEnd));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return fail(systemErrorText(count < 0 ? errno : ENOSPC));
        done += count;
        m_writtenEnd += count;
        m_overwrittenEnd = std::max(m_overwrittenEnd, m_writtenEnd);
    }
#else
    qint64 count = 0;
    while (done < size && (count = m_file.write(data + done, size - done)) > 0) {
        done += count;
        m_writtenEnd = m_file.pos();
        m_overwrittenEnd = std::max(m_overwrittenEnd, m_writtenEnd);
    }
    if (done != size)
        return fail(fileErrorText(m_file));
#endif
    return true;
}

bool InPlaceRewrite::commit()
{
    if (m_finished || !keepOriginal())
        return false;
    const qint64 newSize = m_writtenEnd;
    if (newSize < m_originalSize) {
        m_overwrittenEnd = m_originalSize;
#ifdef Q_OS_UNIX
        if (::ftruncate(m_file.handle(), off_t(newSize)) != 0)
            return fail(systemErrorText(errno));
#else
        if (!m_file.resize(newSize))
            return fail(fileErrorText(m_file));
#endif
    }
    m_file.unsetError();
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return fail(fileErrorText(m_file));
    m_finished = true;
    m_originalCopy.reset();
    return true;
}

bool InPlaceRewrite::fail(const QString &error)
{
    m_error = error;
    if (!m_createdPath.isEmpty()) {
        // There was no file before this rewrite, so none is left after it.
        m_file.close();
        QFile::remove(m_createdPath);
    } else if (!putOriginalBack()) {
        m_error += tr(". Исходное содержимое файла не удалось вернуть");
        if (m_originalCopy) {
            m_originalCopy->setAutoRemove(false);
            m_error += tr(", оно сохранено в файле %1").arg(m_originalCopy->fileName());
        }
    }
    m_finished = true;
    return false;
}

bool InPlaceRewrite::putOriginalBack()
{
    const qint64 end = std::min(m_overwrittenEnd, m_originalSize);
    bool restored = (m_file.isOpen() || m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) && m_file.seek(0);
    if (restored && end > 0) {
        if (m_originalCopy)
            restored = m_originalCopy->seek(0) && copyBytes(*m_originalCopy, m_file, end);
        else
            restored = m_file.write(m_original.constData(), end) == end;
    }
    // Whatever the new content added beyond the old end goes again.
    restored = restored && m_file.resize(m_originalSize);
    m_file.close();
    if (restored) {
        m_overwrittenEnd = 0;
        // The file is as it was, down to its modification time.
        restoreFileTimes(m_file.fileName(), m_originalTimes);
    }
    return restored;
}
