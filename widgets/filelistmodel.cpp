#include "widgets/filelistmodel.h"

#include "text/readablenames.h"

FileListModel::FileListModel(QObject *parent)
    : QStringListModel(parent)
{
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::ToolTipRole && role != FailureRole)
        return QStringListModel::data(index, role);
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const QString path = QStringListModel::data(index, Qt::DisplayRole).toString();
    const QString reason = m_failures.value(path);
    if (role == FailureRole)
        return reason.isEmpty() ? QVariant() : QVariant(reason);
    // A path too long for the row can be read whole in its tip.
    const QString shownPath = readableFileNames(path);
    return reason.isEmpty() ? shownPath : shownPath + QLatin1Char('\n') + readableFileNames(reason);
}

void FileListModel::setFailure(int row, const QString &reason)
{
    m_failures.insert(index(row).data(Qt::DisplayRole).toString(), reason);
    emit dataChanged(index(row), index(row), {Qt::ToolTipRole, FailureRole});
}

void FileListModel::clearFailures()
{
    if (m_failures.isEmpty())
        return;
    m_failures.clear();
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::ToolTipRole, FailureRole});
}
