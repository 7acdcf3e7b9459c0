#pragma once

#include "widgets/filepreview.h"

#include <QHash>
#include <QStringListModel>
#include <QVector>

#include <functional>

// The file list of a batch tab. The rows stay the plain list of paths (column 0, the display
// text) that searches, drops and batches work with; the other columns show what is known of each
// file: its size, its charset, what the batch would do with it, and for a file that the last
// batch left in the list, why. Everything a column shows is in the model's data, for screen
// readers and tests alike. What is known of a file is kept by its path, so rows may leave,
// arrive and be sorted without carrying it along.
class FileListModel : public QStringListModel
{
    Q_OBJECT

public:
    enum Role {
        FailureRole = Qt::UserRole + 1,  // why the file stays listed after the last batch
        ReadableNameRole,  // the path as the user reads it
        RowSourceRole,  // the source charset the user chose for this file; empty when none
        PreviewStateRole,  // a PreviewState
        SortRole,  // what the column is sorted by
    };
    // What a column shows.
    enum Field { NameField, SizeField, CharsetField, ActionField, MarkField, OutcomeField };
    enum PreviewState { NotRead, Reading, Read, Unreadable };

    explicit FileListModel(QObject *parent = nullptr);

    // The columns, in order; the first is always the name.
    void setFields(const QVector<Field> &fields);
    int columnOf(Field field) const { return int(m_fields.indexOf(field)); }
    const QVector<Field> &fields() const { return m_fields; }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Sorts the rows by a column, keeping the selection and the current row on their files.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Why the files of rows `firstRow`.. stay listed, one reason per row in `reasons` in the
    // rows' order. Kept by path: rows above them may leave the list. A batch fails files one by
    // one and hands them over a few times a second.
    void setFailures(int firstRow, const QStringList &reasons);
    QString failure(const QString &path) const { return m_failures.value(path); }
    void clearFailures();
    // Forgets everything known of every file, the sources chosen for them included.
    void forgetAll();

    // Files are being read: the columns of those not known yet say so until their previews
    // arrive; once the reading has ended (or was stopped), they are shown as unknown.
    void setReading(bool reading);
    void setPreviews(const QVector<FilePreview> &previews);
    PreviewState previewState(const QString &path) const;
    FilePreview preview(const QString &path) const { return m_rows.value(path).preview; }
    // The listed files whose preview is missing (with `includeUnread`: also never read) or no
    // longer fits their source or the batch's choices.
    // `rowSources` gets the source of each (empty entries, or none at all, where the content decides).
    QStringList pathsToPreview(bool includeUnread, QStringList *rowSources = nullptr) const;
    // The batch's choices changed: every plan made so far is out of date.
    void invalidatePlans();
    int planGeneration() const { return m_planGeneration; }

    // The source charset the user chose for these rows; empty lets the content decide.
    void setRowSource(const QList<int> &rows, const QString &charset);
    QString rowSource(const QString &path) const
    {
        const auto info = m_rows.constFind(path);
        return info != m_rows.constEnd() ? info->rowSource : QString();
    }

    // The first lines of an unsure file read in each charset it might be in, for the charset
    // column's tool tip; empty when the file isn't unsure. Called for rows being looked at only.
    void setSampler(const std::function<QString(const QString &path)> &sampler) { m_sampler = sampler; }

    // What a batch started now would do with the listed files.
    struct Counts
    {
        int total = 0;
        int toChange = 0;  // would be changed, or are not known yet and will be checked by the batch
        int unchanged = 0;  // known to need no change (already in the target, ASCII, no mark)
        int refused = 0;  // known to be refused
        int reading = 0;  // still being read
    };
    Counts counts() const;

    // The size as the list shows it: "512 Б", "4,0 КБ", "1,5 МБ".
    static QString sizeText(qint64 size);

private:
    struct RowInfo
    {
        FilePreview preview;  // its path is empty until the file has been read
        QString rowSource;
    };
    PreviewState stateOf(const RowInfo &info) const;
    QString pathAt(int row) const;
    QString fieldText(Field field, const QString &path, const RowInfo &info) const;
    QString fieldToolTip(Field field, const QString &path, const RowInfo &info) const;
    // The preview is of the file as the user now chose its source and the batch's choices are.
    bool previewIsCurrent(const RowInfo &info) const
    {
        return !info.preview.path.isEmpty() && info.preview.rowSource == info.rowSource &&
            info.preview.planGeneration == m_planGeneration;
    }
    void emitColumnsChanged();

    QVector<Field> m_fields{NameField};
    QHash<QString, RowInfo> m_rows;
    // Apart from the rows' other facts: a batch whose files all fail adds one for each, and a
    // small entry is what keeps that as cheap as a file that succeeds.
    QHash<QString, QString> m_failures;
    int m_planGeneration = 0;
    bool m_reading = false;
    std::function<QString(const QString &)> m_sampler;
    mutable QHash<QString, QString> m_samples;
};
