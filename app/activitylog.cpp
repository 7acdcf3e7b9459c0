#include "app/activitylog.h"

#include "text/appglobals.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

void writeLog(const QString &message)
{
    QFile file(AppGlobals::instance()->logFilePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    // The C locale: the system's could write the stamp in other digits (Arabic-Indic, Persian).
    const QString line = QLocale::c().toString(QDateTime::currentDateTime(),
                                               QStringLiteral("[yyyy-MM-dd hh:mm:ss] "))
        + message + QLatin1Char('\n');
    file.write(line.toUtf8());
    file.close();
}
