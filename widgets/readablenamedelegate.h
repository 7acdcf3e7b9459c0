#pragma once

#include <QStyledItemDelegate>

// Draws a listed path readably: a name whose bytes are not UTF-8 is shown decoded in its likely
// charset and marked (see text/readablenames.h). Only the drawing changes; the model keeps the
// real path, which the batches, the double-click and the Delete key work with. A file that a batch
// left in the list is drawn with its reason after the path.
class ReadableNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ReadableNameDelegate(QObject *parent = nullptr);

    QString displayText(const QVariant &value, const QLocale &locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
