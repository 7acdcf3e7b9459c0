#include "widgets/readablenamedelegate.h"

#include "text/readablenames.h"
#include "widgets/filelistmodel.h"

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
    // A file a batch left in the list says why, so the list can be read without hovering.
    const QString failure = index.data(FileListModel::FailureRole).toString();
    if (!failure.isEmpty())
        option->text += tr(" — %1").arg(readableFileNames(failure));
}
