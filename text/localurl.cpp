#include "text/localurl.h"

#include <QFile>
#include <QUrl>

QString localPathOfUrl(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !path.contains(QChar::ReplacementCharacter) || !url.host().isEmpty())
        return path;
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return QFile::decodeName(bytes);
}
