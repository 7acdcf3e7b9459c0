#include "text/localurl.h"

#include "text/filenamecodec.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// The toolkit writes an escaped byte of a path into a URL as the UTF-8 form of its surrogate
// (U+DCC4 as ED B3 84), which is not valid UTF-8 and so comes back as three escaped bytes.
// Puts the one escaped byte back in place of each such three.
QString joinEscapedSurrogates(const QString &path)
{
    QString joined;
    joined.reserve(path.size());
    for (int i = 0; i < path.size(); ++i) {
        const ushort first = path.at(i).unicode();
        if (i + 2 < path.size() && first == kFirstEscapedByte + (0xED - 0x80) && isEscapedByteAt(path, i + 1) &&
            isEscapedByteAt(path, i + 2)) {
            const uint second = path.at(i + 1).unicode() - kFirstEscapedByte + 0x80;
            const uint third = path.at(i + 2).unicode() - kFirstEscapedByte + 0x80;
            const uint code = 0xD000 | ((second & 0x3F) << 6) | (third & 0x3F);
            if ((second == 0xB2 || second == 0xB3) && third >= 0x80 && third <= 0xBF && code >= kFirstEscapedByte &&
                code <= kLastEscapedByte) {
                joined += QChar(ushort(code));
                i += 2;
                continue;
            }
        }
        joined += path.at(i);
    }
    return joined;
}

}  // namespace

QString localPathOfUrl(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !path.contains(QChar::ReplacementCharacter) || !url.host().isEmpty())
        return path;
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString fromBytes = QFile::decodeName(bytes);
    // A URL that the toolkit made of a path with escaped bytes (a drag from this or another Qt
    // program); taken only when it names a file and the plain reading of the bytes does not.
    const QString fromToolkit = joinEscapedSurrogates(fromBytes);
    if (fromToolkit != fromBytes && !QFileInfo::exists(fromBytes) && QFileInfo::exists(fromToolkit))
        return fromToolkit;
    return fromBytes;
}
