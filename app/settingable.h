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
    ~SettingsFile() override;

    // Writes pending changes like QSettings::sync, which it hides. The toolkit's INI writer puts a
    // file in place even when the disk took only part of it; such a file is found by reading it
    // back and replaced by the bytes the file had before, so the old settings are kept whole.
    void sync();

private:
    bool fileHoldsAllKeys() const;
};

// Marks the classes that keep settings; each has its own loadSettings and saveSettings.
class Settingable
{
};
