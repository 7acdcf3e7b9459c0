#include "app/activitylog.h"

#include "text/appglobals.h"
#include "text/readablenames.h"
#include "text/specialfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLocale>

void writeLog(const QString &message)
{
    const QString path = AppGlobals::instance()->logFilePath;
    // A FIFO at the log's place would hold the batch until something reads it.
    if (path.isEmpty() || isSpecialFile(path))
        return;
    // In the user's state folder the log's folder may not exist yet: the first line makes it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Unbuffered, so that a line that didn't fit is not written again on close.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered))
        return;
    // The C locale: the system's could write the stamp in other digits (Arabic-Indic, Persian).
    // A file name that is not UTF-8 goes in readably, so the log stays valid UTF-8.
    const QString line = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("[yyyy-MM-dd hh:mm:ss] ")) +
        readableFileNames(message) + QLatin1Char('\n');
    // A line the disk had no room for is taken back whole: the log keeps only complete lines.
    const qint64 oldSize = file.size();
    const QByteArray bytes = line.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush())
        file.resize(oldSize);
    file.close();
}
