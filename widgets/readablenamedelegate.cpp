#include "widgets/readablenamedelegate.h"

#include "text/readablenames.h"

ReadableNameDelegate::ReadableNameDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QString ReadableNameDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    return readableFileNames(QStyledItemDelegate::displayText(value, locale));
}
