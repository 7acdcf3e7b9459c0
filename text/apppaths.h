#pragma once

#include <QString>

// The settings file and the activity log lie next to the executable and are named after its
// file name up to the first dot: D:/Tools/conv.tool.exe uses D:/Tools/conv.ini and D:/Tools/conv.log.
// The command-line twin, named like the window's program with "-cli" added (velquin-cli,
// conv-cli.exe), uses the window's files: D:/Tools/conv-cli.exe uses D:/Tools/conv.ini too, so
// that each sees the other's settings, log and last batch.
// `executablePath` is absolute, with forward slashes.
QString companionFilePath(const QString &executablePath, const QString &suffix);

// Where the program keeps its settings, its log and what undoes its last batch. The window and
// velquin-cli get the same places from appFileLocationsForApp().
struct AppFileLocations
{
    QString settingsPath;
    QString logPath;
    // Beside the log, named after it: velquin.journal, velquin.journal.d, velquin.lock.
    QString journalPath;  // the journal of the last batch (text/batchjournal.h)
    QString journalFolder;  // the originals that the journal keeps whole
    QString lockPath;  // held while a batch runs, so that one runs at a time (text/batchlock.h)
};

// The user's own folders by the XDG rules; an unset or relative variable means the default
// under the home folder.
struct UserFolders
{
    QString configHome;  // $XDG_CONFIG_HOME, else ~/.config
    QString stateHome;  // $XDG_STATE_HOME, else ~/.local/state
};
UserFolders userFolders(const QString &homePath, const QString &configHomeVariable, const QString &stateHomeVariable);

// A portable copy keeps its files next to the executable. One installed with the rest of the
// program (desktop entry and all), or in a folder the user can't write, keeps them in the user's
// folders instead: velquin/velquin.ini under the config home, velquin/velquin.log under the state
// home.
AppFileLocations appFileLocations(const QString &executablePath, bool executableFolderWritable, bool installed,
                                  const UserFolders &folders);

// The journal, its folder and the lock that go with the log at `logPath` (no settings path).
AppFileLocations placesBesideLog(const QString &logPath);

// The same for the running program, from its executable, the file system and the environment.
// velquin-cli calls it too (and puts logPath into AppGlobals::logFilePath for writeLog()).
AppFileLocations appFileLocationsForApp();
QString logFilePathForApp();
QString settingsFilePathForApp();
