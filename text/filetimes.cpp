/*
 * Reads a file's times before it is rewritten and sets them back afterwards. On Unix this uses one
 * stat and utimensat, to the nanosecond; elsewhere it uses the toolkit's file info and file times,
 * and restoreFileTimes takes what readFileTimes returned.
 */
#include "text/filetimes.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#endif

FileTimes readFileTimes(const QString &path)
{
    FileTimes times;
#ifdef Q_OS_UNIX
    // One stat gives the exact modification time and tells a missing file at once.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return times;
    times.hasExactModified = true;
    times.lastModifiedNsecs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Whole milliseconds for the QDateTime; the exact value stays in lastModifiedNsecs.
    times.lastModified = QDateTime::fromMSecsSinceEpoch(times.lastModifiedNsecs / 1000000);
    times.created = QFileInfo(path).birthTime();
#else
    const QFileInfo info(path);
    if (!info.exists())
        return times;
    times.created = info.birthTime();
    times.lastModified = info.lastModified();
#endif
    return times;
}

void restoreFileTimes(const QString &path, const FileTimes &times)
{
#ifdef Q_OS_UNIX
    // Linux keeps no settable creation time; the modification time is set to the nanosecond.
    qint64 nsecs = times.lastModifiedNsecs;
    if (!times.hasExactModified) {
        if (!times.lastModified.isValid())
            return;
        // Without the exact value, the millisecond time is widened: 1500 ms gives 1500000000 ns.
        nsecs = times.lastModified.toMSecsSinceEpoch() * 1000000;
    }
    struct timespec newTimes[2];
    newTimes[0].tv_sec = 0;
    newTimes[0].tv_nsec = UTIME_OMIT;  // access time stays as it is
    // Floor division keeps times before 1970 right.
    qint64 secs = nsecs / 1000000000;
    qint64 rest = nsecs % 1000000000;
    // Division truncates toward zero: -1500000000 ns gives secs -1, rest -500000000, turned here
    // into secs -2, rest 500000000, since timespec needs a non-negative nanosecond part.
    if (rest < 0) {
        rest += 1000000000;
        --secs;
    }
    newTimes[1].tv_sec = time_t(secs);
    newTimes[1].tv_nsec = long(rest);
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), newTimes, 0);
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;
    if (times.created.isValid())
        file.setFileTime(times.created, QFileDevice::FileBirthTime);
    if (times.lastModified.isValid())
        file.setFileTime(times.lastModified, QFileDevice::FileModificationTime);
#endif
}

void readLocalTimeZoneOnce()
{
#ifdef Q_OS_LINUX
    const QByteArray systemZone("/etc/localtime");
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QString::fromLatin1(systemZone)))
        return;
    // The leading colon names a file the C library reads the zone from; a TZ already set is left
    // as it is.
    qputenv("TZ", ":" + systemZone);
#endif
}
