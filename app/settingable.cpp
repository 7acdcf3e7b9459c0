#include "app/settingable.h"

#include <QFile>
#include <QTemporaryFile>

SettingsFile::~SettingsFile()
{
    sync();
}

void SettingsFile::sync()
{
    const QString path = fileName();
    QFile file(path);
    const bool existed = !path.isEmpty() && file.exists();
    QByteArray before;
    if (existed && file.open(QIODevice::ReadOnly)) {
        before = file.readAll();
        file.close();
    }
    QSettings::sync();
    if (path.isEmpty() || status() != QSettings::NoError || !group().isEmpty() || fileHoldsAllKeys())
        return;
    if (!existed) {
        QFile::remove(path);
        return;
    }
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (file.write(before) != before.size() || !file.flush())
            file.resize(0);
        file.close();
    }
}

bool SettingsFile::fileHoldsAllKeys() const
{
    // Settings objects of one process share what they read of a file, so the written bytes are
    // read back under another name. Where no such copy can be made, the file is taken as written.
    QTemporaryFile copy;
    QFile file(fileName());
    if (!copy.open() || !file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray bytes = file.readAll();
    if (copy.write(bytes) != bytes.size() || !copy.flush())
        return true;
    const QSettings written(copy.fileName(), QSettings::IniFormat);
    const QStringList keys = allKeys();
    if (written.allKeys().size() != keys.size())
        return false;
    for (const QString &key : keys) {
        if (written.value(key) != value(key))
            return false;
    }
    return true;
}
