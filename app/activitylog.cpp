#include "app/activitylog.h"

#include "text/appglobals.h"

#include <QDateTime>
#include <QFile>

void writeLog(const QString &message)
{
    QFile file(AppGlobals::instance()->logFilePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("[yyyy-MM-dd hh:mm:ss] "))
        + message + QLatin1Char('\n');
    file.write(line.toUtf8());
    file.close();
}
