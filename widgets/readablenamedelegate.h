#pragma once

#include <QStyledItemDelegate>

// Draws the list's texts readably: a name whose bytes are not UTF-8 is shown decoded in its
// likely charset and marked (see text/readablenames.h), in the name column and in the reasons
// that name files. Only the drawing changes; the model keeps the real path, which the batches,
// the double-click and the Delete key work with. A path too long for its column keeps the view's
// elision (its middle, so that the file's own name stays); the other columns' texts are cut at
// their end, where a sentence can spare it.
class ReadableNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ReadableNameDelegate(QObject *parent = nullptr);

    QString displayText(const QVariant &value, const QLocale &locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
