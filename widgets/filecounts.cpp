#include "widgets/filecounts.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FileCounts", text);
}

// Russian has one form for numbers ending in 1 (but not 11), one for those ending in 2 to 4 (but
// not 12 to 14), and one for the rest.
enum class PluralForm { One, Few, Many };

PluralForm pluralForm(qint64 count)
{
    const qint64 lastTwo = (count < 0 ? -count : count) % 100;
    const qint64 last = lastTwo % 10;
    if (last == 1 && lastTwo != 11)
        return PluralForm::One;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return PluralForm::Few;
    return PluralForm::Many;
}

}  // namespace

QString groupedCount(qint64 count)
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(count);
}

QString countOfFiles(qint64 count)
{
    switch (pluralForm(count)) {
    case PluralForm::One: return tr("%1 файл").arg(groupedCount(count));
    case PluralForm::Few: return tr("%1 файла").arg(groupedCount(count));
    case PluralForm::Many: break;
    }
    return tr("%1 файлов").arg(groupedCount(count));
}

QString countOfFilesGenitive(qint64 count)
{
    if (pluralForm(count) == PluralForm::One)
        return tr("%1 файла").arg(groupedCount(count));
    return tr("%1 файлов").arg(groupedCount(count));
}
