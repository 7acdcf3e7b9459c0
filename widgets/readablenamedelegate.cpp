/*
 * Changes only how list texts are drawn: each displayed text passes through readableFileNames, and
 * every column after the first is cut at its right end.
 */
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

void ReadableNameDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Column zero keeps the elision that the base call copied from the view.
    if (index.column() > 0)
        option->textElideMode = Qt::ElideRight;
}
