/*
 * Derives the settings and log paths from the executable's path by replacing everything from the
 * first dot of its file name with a suffix.
 */
#include "app/apppaths.h"

#include <QCoreApplication>
#include <QDir>

QString companionFilePath(const QString &executablePath, const QString &suffix)
{
    const QString path = QDir::fromNativeSeparators(executablePath);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    QString directory = path.left(slash);
    // A root keeps its own slash ("C:/", "/"); the separator below follows it all the same.
    if (directory.isEmpty() || directory.endsWith(QLatin1Char(':')))
        directory += QLatin1Char('/');
    const QString fileName = path.mid(slash + 1);
    // Only the part before the first dot counts: "conv.tool.exe" gives "conv", and a name without
    // a dot is kept whole.
    const QString baseName = fileName.section(QLatin1Char('.'), 0, 0);
    return directory + QLatin1Char('/') + baseName + suffix;
}

QString logFilePathForApp()
{
    return companionFilePath(QCoreApplication::applicationFilePath(), QStringLiteral(".log"));
}

QString settingsFilePathForApp()
{
    return companionFilePath(QCoreApplication::applicationFilePath(), QStringLiteral(".ini"));
}
