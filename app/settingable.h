#pragma once

#include <QSettings>

// The settings file of the program: an INI file next to the executable.
class SettingsFile : public QSettings
{
public:
    explicit SettingsFile(const QString &path) : QSettings(path, QSettings::IniFormat) {}
};

// Marks the classes that keep settings; each has its own loadSettings and saveSettings.
class Settingable
{
};
