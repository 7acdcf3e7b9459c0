#include "widgets/searchexclusions.h"

#include <QFileInfo>

#include <algorithm>

bool isVersionControlFolder(const QString &folderName)
{
    return folderName == QLatin1String(".git") || folderName == QLatin1String(".svn") ||
        folderName == QLatin1String(".hg");
}

bool liesInVersionControlFolder(const QString &filePath, int rootLength)
{
    // Quick way out for the usual path: none of the names starts with a dot.
    if (filePath.indexOf(QLatin1String("/."), std::max(0, rootLength - 1)) < 0)
        return false;
    int start = rootLength;
    while (true) {
        const int slash = filePath.indexOf(QLatin1Char('/'), start);
        if (slash < 0)
            return false;  // the rest is the file's own name
        if (isVersionControlFolder(filePath.mid(start, slash - start)))
            return true;
        start = slash + 1;
    }
}

bool isBackupCopy(const QString &filePath, const QString &extension)
{
    if (extension.isEmpty() || filePath.size() <= extension.size() || !filePath.endsWith(extension))
        return false;
    const QString original = filePath.left(filePath.size() - extension.size());
    if (original.endsWith(QLatin1Char('/')))
        return false;
    return QFileInfo(original).isFile();
}
