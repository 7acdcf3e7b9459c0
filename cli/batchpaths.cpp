#include "cli/batchpaths.h"

#include "text/folderwalk.h"
#include "text/searchexclusions.h"

#include <QFileInfo>

QStringList collectBatchPaths(const QStringList &arguments, const BatchPathRules &rules,
                              const std::function<bool()> &stopRequested)
{
    // "*.*" means every file, as in the window, whose users come from systems where it does.
    QString mask = rules.mask.isEmpty() ? QStringLiteral("*") : rules.mask;
    if (mask == QLatin1String("*.*"))
        mask = QStringLiteral("*");

    QStringList paths;
    for (const QString &argument : arguments) {
        if (stopRequested && stopRequested())
            break;
        // A folder named through a symbolic link is searched, as the user named it; links met
        // inside folders are not followed.
        if (!QFileInfo(argument).isDir()) {
            paths.append(argument);
            continue;
        }
        FolderWalk walk(argument, mask, rules.withHidden);
        QStringList found;
        QString path;
        for (int walked = 1; walk.next(path); ++walked) {
            if (!isBackupCopy(path, rules.backupExtension))
                found.append(path);
            if (stopRequested && walked % 256 == 0 && stopRequested())
                break;
        }
        found.sort(Qt::CaseSensitive);
        paths += found;
    }
    return paths;
}
