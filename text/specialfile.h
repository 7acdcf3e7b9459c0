#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

// True when `path` names, through any symbolic links, something that is neither a regular file
// nor a folder: a FIFO, a device or a socket. Opening a FIFO waits until its other end is opened,
// and a device such as /dev/zero never ends, so the file services refuse these before opening.
// Folders are left to the open, which fails on them at once.
inline bool isSpecialFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile() && !info.isDir();
}

inline QString specialFileError()
{
    return QCoreApplication::translate("TextFile", "Это не обычный файл, а канал, устройство или сокет");
}
