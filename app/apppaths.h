#pragma once

#include <QString>

// The settings file and the activity log lie next to the executable and are named after its
// file name up to the first dot: D:/Tools/conv.tool.exe uses D:/Tools/conv.ini and D:/Tools/conv.log.
// `executablePath` is absolute, with forward slashes.
QString companionFilePath(const QString &executablePath, const QString &suffix);

// The same for the running program.
QString logFilePathForApp();
QString settingsFilePathForApp();
