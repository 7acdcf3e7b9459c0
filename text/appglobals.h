#pragma once

#include <QString>
#include <QStringList>

// Process-wide data: the charset catalogue shown by the tabs, the activity log's path
// and the last file opened into the recode-text tab.
class AppGlobals
{
public:
    static AppGlobals *instance();

    // Adds a charset to all three lists; "utf-8" also brings the output-only "utf-8 (BOM)".
    void addCharset(const QString &name);

    QStringList fromCharsets;
    QStringList toCharsets;
    QStringList saveCharsets;
    QString logFilePath;
    QString lastFilePath;

private:
    AppGlobals() = default;
    Q_DISABLE_COPY(AppGlobals)
};
