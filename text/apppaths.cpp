#include "text/apppaths.h"

#include <velquin_install_dirs.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString companionFilePath(const QString &executablePath, const QString &suffix)
{
    const QString path = QDir::fromNativeSeparators(executablePath);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    QString directory = path.left(slash);
    // A root keeps its own slash ("C:/", "/"); the separator below follows it all the same.
    if (directory.isEmpty() || directory.endsWith(QLatin1Char(':')))
        directory += QLatin1Char('/');
    const QString fileName = path.mid(slash + 1);
    QString baseName = fileName.section(QLatin1Char('.'), 0, 0);
    const QLatin1String twinSuffix("-cli");
    if (baseName.size() > twinSuffix.size() && baseName.endsWith(twinSuffix))
        baseName.chop(twinSuffix.size());
    return directory + QLatin1Char('/') + baseName + suffix;
}

namespace {
QString absoluteOr(const QString &variable, const QString &fallback)
{
    // The XDG rules ignore a relative path: it would depend on the folder the program starts in.
    return QDir::isAbsolutePath(variable) ? QDir::cleanPath(variable) : fallback;
}
}

UserFolders userFolders(const QString &homePath, const QString &configHomeVariable, const QString &stateHomeVariable)
{
    const QString home = QDir::cleanPath(homePath);
    return {absoluteOr(configHomeVariable, home + QStringLiteral("/.config")),
            absoluteOr(stateHomeVariable, home + QStringLiteral("/.local/state"))};
}

AppFileLocations appFileLocations(const QString &executablePath, bool executableFolderWritable, bool installed,
                                  const UserFolders &folders)
{
    AppFileLocations locations;
    if (executableFolderWritable && !installed) {
        locations.settingsPath = companionFilePath(executablePath, QStringLiteral(".ini"));
        locations.logPath = companionFilePath(executablePath, QStringLiteral(".log"));
    } else {
        locations.settingsPath = folders.configHome + QStringLiteral("/velquin/velquin.ini");
        locations.logPath = folders.stateHome + QStringLiteral("/velquin/velquin.log");
    }
    const AppFileLocations besideLog = placesBesideLog(locations.logPath);
    locations.journalPath = besideLog.journalPath;
    locations.journalFolder = besideLog.journalFolder;
    locations.lockPath = besideLog.lockPath;
    return locations;
}

AppFileLocations placesBesideLog(const QString &logPath)
{
    // The journal and the lock go with the log: state of the program, not settings.
    AppFileLocations locations;
    locations.logPath = logPath;
    QString stem = logPath;
    if (stem.endsWith(QLatin1String(".log")))
        stem.chop(int(qstrlen(".log")));
    locations.journalPath = stem + QStringLiteral(".journal");
    locations.journalFolder = stem + QStringLiteral(".journal.d");
    locations.lockPath = stem + QStringLiteral(".lock");
    return locations;
}

AppFileLocations appFileLocationsForApp()
{
    const QString executable = QCoreApplication::applicationFilePath();
    const QString folder = QCoreApplication::applicationDirPath();
    // Installed, the executable has the desktop entry beside it in the installed layout; a
    // system-wide install run by root must not put files into the system's folder of programs.
    const bool installed = QFileInfo::exists(folder + QStringLiteral("/" VELQUIN_DESKTOP_FILE_FROM_BINDIR));
    const UserFolders folders =
        userFolders(QDir::homePath(), qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_STATE_HOME"));
    return appFileLocations(executable, QFileInfo(folder).isWritable(), installed, folders);
}

QString logFilePathForApp()
{
    return appFileLocationsForApp().logPath;
}

QString settingsFilePathForApp()
{
    return appFileLocationsForApp().settingsPath;
}
