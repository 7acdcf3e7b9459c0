#include "app/textviewer.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

DefaultTextViewer textViewerFromDesktopId(const QString &desktopId)
{
    const QString id = desktopId.trimmed();
    if (id.isEmpty())
        return DefaultTextViewer::Unknown;
    // A copy of the entry in the user's own folder may carry a vendor prefix ("local-velquin").
    if (id == QLatin1String("velquin.desktop") || id.endsWith(QLatin1String("-velquin.desktop")))
        return DefaultTextViewer::Velquin;
    return DefaultTextViewer::Other;
}

DefaultTextViewer defaultTextViewer()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty())
        return DefaultTextViewer::Unknown;
    QProcess query;
    // An argument list, no shell: nothing in it is ever interpreted.
    query.start(program, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")},
                QIODevice::ReadOnly);
    // xdg-mime is a shell script that answers in well under a second; a hung one is not waited for.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return DefaultTextViewer::Unknown;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return DefaultTextViewer::Unknown;
    return textViewerFromDesktopId(QString::fromLocal8Bit(query.readAllStandardOutput()));
#else
    // Windows and macOS register Velquin for no file type.
    return DefaultTextViewer::Other;
#endif
}

LogOpening logOpening(const QString &logPath, DefaultTextViewer viewer)
{
    if (viewer == DefaultTextViewer::Other)
        return {QUrl::fromLocalFile(logPath), false};
    return {QUrl::fromLocalFile(QFileInfo(logPath).absolutePath()), true};
}
