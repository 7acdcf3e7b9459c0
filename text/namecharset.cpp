#include "text/namecharset.h"

#include "text/charsetdetector.h"

QString likelyNameCharset(const QByteArray &bytes)
{
    // The detector ranks every single-byte reading by its Cyrillic letter pairs; a name takes the
    // best ranked of the charsets that names were stored in.
    const CharsetDetection detection = detectCharset(bytes);
    for (const CharsetCandidate &candidate : detection.candidates) {
        if (candidate.charset == QLatin1String("windows-1251") || candidate.charset == QLatin1String("cp866") ||
            candidate.charset == QLatin1String("koi8-r"))
            return candidate.charset;
    }
    // Bytes the detector ranks no reading for (they look like the start of UTF-16): the commonest.
    return QStringLiteral("windows-1251");
}
