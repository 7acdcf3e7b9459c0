#pragma once

#include "text/specialfile.h"

#include <QSettings>

// The settings file of the program: an INI file next to the executable.
class SettingsFile : public QSettings
{
public:
    // A FIFO or device at the file's place is never opened (reading a FIFO would wait for a
    // writer): the program then runs without stored settings, as without a file.
    explicit SettingsFile(const QString &path)
        : QSettings(isSpecialFile(path) ? QString() : path, QSettings::IniFormat)
    {
    }
};

// Marks the classes that keep settings; each has its own loadSettings and saveSettings.
class Settingable
{
};
