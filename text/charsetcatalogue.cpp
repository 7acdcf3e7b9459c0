#include "text/charsetcatalogue.h"

#include <QCoreApplication>

namespace {
// Plain characters, not QStrings: other files' own constants are made from these functions
// before this file's constants would be.
const char kUtf8WithBom[] = "utf-8 (BOM)";
const char kAutoLabel[] = "Определить автоматически";
}

namespace CharsetCatalogue {

QString autoKey()
{
    return QStringLiteral("auto");
}

QString autoLabel()
{
    return QCoreApplication::translate("RecodeFilesTab", kAutoLabel);
}

QStringList charsets()
{
    return {QStringLiteral("windows-1251"), QStringLiteral("koi8-r"), QStringLiteral("cp866"),
            QStringLiteral("ISO 8859-5"), QStringLiteral("utf-8")};
}

QStringList targets()
{
    return charsets() << utf8WithBom();
}

QString utf8WithBom()
{
    return QString::fromLatin1(kUtf8WithBom);
}

bool writesByteOrderMark(const QString &target)
{
    return target == QLatin1String(kUtf8WithBom);
}

QString encodingOf(const QString &target)
{
    return writesByteOrderMark(target) ? QStringLiteral("utf-8") : target;
}

QString sourceFromSetting(const QString &stored)
{
    // Older settings stored the automatic entry by its label, in Russian.
    if (stored == autoKey() || stored == QString::fromUtf8(kAutoLabel) || stored == autoLabel())
        return autoKey();
    return charsets().contains(stored) ? stored : QString();
}

}  // namespace CharsetCatalogue
