#pragma once

#include <QHash>
#include <QStringListModel>

// The file list of a batch tab: the paths, one row each, and for a file that the last batch
// left in the list, why. The reason is the row's tool tip and FailureRole; the rows themselves
// stay the plain list of paths that searches, drops and batches work with.
class FileListModel : public QStringListModel
{
    Q_OBJECT

public:
    enum Role { FailureRole = Qt::UserRole + 1 };

    explicit FileListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Why the file in `row` stays listed. Kept by path: rows above it may leave the list.
    void setFailure(int row, const QString &reason);
    QString failure(const QString &path) const { return m_failures.value(path); }
    void clearFailures();

private:
    QHash<QString, QString> m_failures;
};
