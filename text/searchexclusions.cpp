/*
 * Strips the extension and checks that a regular file remains at the shortened path.
 */
#include "text/searchexclusions.h"

#include <QFileInfo>

bool isBackupCopy(const QString &filePath, const QString &extension)
{
    if (extension.isEmpty() || filePath.size() <= extension.size() || !filePath.endsWith(extension))
        return false;
    const QString original = filePath.left(filePath.size() - extension.size());
    // A bare "dir/.bak" leaves a folder path, not a file.
    if (original.endsWith(QLatin1Char('/')))
        return false;
    return QFileInfo(original).isFile();
}
