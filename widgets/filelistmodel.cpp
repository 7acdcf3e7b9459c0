/*
 * Extends a string-list model into a multi-column file table: column 0 is the stored path string,
 * and every other column's text, tool tip and sort key is computed on demand from the RowInfo
 * found by path in m_rows, plus the reasons in m_failures. Previews enter through setPreviews,
 * which drops any whose row source or plan generation no longer matches. setRowSource and
 * invalidatePlans make stored previews stale by changing those keys, so stateOf reports them as
 * NotRead or Reading until fresh ones arrive. The setters of these facts signal dataChanged
 * instead of resetting the model, and sort reorders the stored strings inside a layout change, so
 * views keep their selection.
 */
#include "widgets/filelistmodel.h"

#include "text/readablenames.h"

#include <QLocale>
#include <QSignalBlocker>

#include <algorithm>
#include <numeric>
#include <vector>

FileListModel::FileListModel(QObject *parent)
    : QStringListModel(parent)
{
}

void FileListModel::setFields(const QVector<Field> &fields)
{
    // Column 0 must be the name: for example {SizeField, CharsetField} becomes {NameField,
    // SizeField, CharsetField}, while {NameField, MarkField} is kept as given.
    beginResetModel();
    m_fields = fields;
    if (m_fields.isEmpty() || m_fields.first() != NameField)
        m_fields.prepend(NameField);
    endResetModel();
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has columns.
    return parent.isValid() ? 0 : m_fields.size();
}

QModelIndex FileListModel::sibling(int row, int column, const QModelIndex &index) const
{
    // Lets views move across every column of the table; any row or column outside it gives an
    // invalid index.
    if (!index.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    // Nothing is edited in place; rows are selected and dragged whole.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

bool FileListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only column 0 is stored; the other columns are computed, so writes to them are refused.
    if (index.column() != 0)
        return false;
    return QStringListModel::setData(index, value, role);
}

QString FileListModel::pathAt(int row) const
{
    // Asks the base model directly, because this class's data() would compute a field text for
    // non-name columns.
    return QStringListModel::data(QStringListModel::index(row), Qt::DisplayRole).toString();
}

QString FileListModel::sizeText(qint64 size)
{
    // A negative size means unknown and shows as an empty text.
    if (size < 0)
        return QString();
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    if (size < 1024)
        return tr("%1 Б").arg(size);
    // QT_TR_NOOP only marks the texts for translation; tr() translates the chosen one when it is
    // used.
    static const char *const units[] = {QT_TR_NOOP("%1 КБ"), QT_TR_NOOP("%1 МБ"), QT_TR_NOOP("%1 ГБ")};
    double value = size / 1024.0;
    int unit = 0;
    // Divides until the value is below 1024 or the unit is gigabytes. For example, 1 572 864
    // becomes 1536 KB and then 1.5 MB, shown as "1,5 МБ" with one decimal because it is under 10.
    // 20 480 becomes "20 КБ", with no decimal.
    while (value >= 1024.0 && unit < 2) {
        value /= 1024.0;
        ++unit;
    }
    return tr(units[unit]).arg(russian.toString(value, 'f', value < 10 ? 1 : 0));
}

FileListModel::PreviewState FileListModel::stateOf(const RowInfo &info) const
{
    // A missing or stale preview counts as Reading only while a reading runs, and as NotRead
    // otherwise.
    if (!previewIsCurrent(info))
        return m_reading ? Reading : NotRead;
    return info.preview.readable ? Read : Unreadable;
}

QString FileListModel::fieldText(Field field, const QString &path, const RowInfo &info) const
{
    const PreviewState state = stateOf(info);
    switch (field) {
    case NameField: return path;
    // Size ignores the state, so a stale but readable preview still shows its size.
    case SizeField: return info.preview.readable ? sizeText(info.preview.size) : QString();
    case CharsetField:
        // A source the user chose outranks every reading state in this column.
        if (!info.rowSource.isEmpty())
            return tr("выбрана: %1").arg(info.rowSource);
        if (state == Reading)
            return tr("проверяется…");
        if (state == Unreadable)
            return tr("не читается");
        // The detected charset needs a current, readable preview that carries a plan; a preview
        // without a plan leaves the cell empty.
        if (state == Read && info.preview.planned)
            return info.preview.plan.detected;
        return QString();
    case ActionField:
        if (state == Unreadable)
            return tr("будет отказано: не удалось прочитать файл: %1").arg(info.preview.readError);
        if (state == Reading)
            return tr("проверяется…");
        if (state == Read && info.preview.planned)
            return info.preview.plan.actionText;
        return QString();
    case MarkField:
        if (state == Reading)
            return tr("проверяется…");
        if (state == Unreadable)
            return tr("не читается");
        if (state == Read)
            return info.preview.hasMark ? tr("есть") : tr("нет");
        return QString();
    case OutcomeField: return m_failures.value(path);
    }
    return QString();
}

QString FileListModel::fieldToolTip(Field field, const QString &path, const RowInfo &info) const
{
    const PreviewState state = stateOf(info);
    switch (field) {
    case NameField: {
        // A path too long for the row can be read whole in its tip.
        const QString shownPath = readableFileNames(path);
        const QString failure = m_failures.value(path);
        return failure.isEmpty() ? shownPath : shownPath + QLatin1Char('\n') + readableFileNames(failure);
    }
    case CharsetField: {
        QStringList lines;
        if (!info.rowSource.isEmpty())
            lines.append(tr("Исходная кодировка выбрана вами: %1").arg(info.rowSource));
        if (state == Read && info.preview.planned && !info.preview.plan.detected.isEmpty())
            lines.append(tr("По содержимому: %1").arg(info.preview.plan.detected));
        if (state == Unreadable)
            lines.append(info.preview.readError);
        // Samples are only built when a tip is asked for. They are cached by path in the mutable
        // m_samples, so a const method can fill the cache. An empty result is cached too and is
        // not asked for again. setRowSource and forgetAll drop the cached samples.
        if (state == Read && info.rowSource.isEmpty() && m_sampler) {
            auto sample = m_samples.constFind(path);
            if (sample == m_samples.constEnd())
                sample = m_samples.insert(path, m_sampler(path));
            if (!sample->isEmpty())
                lines.append(*sample);
        }
        return lines.join(QLatin1Char('\n'));
    }
    case ActionField: {
        QString text = fieldText(field, path, info);
        // The plan's reason is added only when the action text does not already contain it, so it
        // is never shown twice.
        if (state == Read && info.preview.planned && !info.preview.plan.reason.isEmpty() &&
            !text.contains(info.preview.plan.reason))
            text += QLatin1Char('\n') + info.preview.plan.reason;
        return readableFileNames(text);
    }
    case OutcomeField: return readableFileNames(m_failures.value(path));
    // Size and mark cells have a tip that is the same as their text.
    default: return fieldText(field, path, info);
    }
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_fields.size())
        return QVariant();
    const Field field = m_fields.at(index.column());
    // The name column's display and edit roles return the stored string unchanged.
    if (field == NameField && (role == Qt::DisplayRole || role == Qt::EditRole))
        return QStringListModel::data(index, role);
    const QString path = pathAt(index.row());
    // An unlisted path gives a default RowInfo. Its empty preview path makes stateOf treat it as
    // not current.
    const RowInfo info = m_rows.value(path);
    switch (role) {
    case Qt::DisplayRole: return fieldText(field, path, info);
    case Qt::ToolTipRole: {
        const QString tip = fieldToolTip(field, path, info);
        // An empty tip becomes an invalid value, so views show no tip at all.
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::TextAlignmentRole:
        if (field == SizeField)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case FailureRole: {
        const QString failure = m_failures.value(path);
        return failure.isEmpty() ? QVariant() : QVariant(failure);
    }
    case ReadableNameRole: return readableFileNames(path);
    case RowSourceRole: return info.rowSource;
    case PreviewStateRole: return int(stateOf(info));
    case SortRole:
        // Unread or unreadable files sort as -1, below any real size. sort() uses the same keys.
        if (field == SizeField)
            return info.preview.readable ? info.preview.size : qint64(-1);
        return fieldText(field, path, info);
    default: return QVariant();
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and out-of-range sections fall back to the base model.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_fields.size())
        return QStringListModel::headerData(section, orientation, role);
    switch (m_fields.at(section)) {
    case NameField: return tr("Файл");
    case SizeField: return tr("Размер");
    case CharsetField: return tr("Кодировка");
    case ActionField: return tr("Что будет сделано");
    case MarkField: return tr("Метка BOM");
    case OutcomeField: return tr("Итог");
    }
    return QVariant();
}

void FileListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_fields.size())
        return;
    const QStringList rows = stringList();
    const int count = rows.size();
    // Sorts a permutation of row numbers instead of the strings, so the persistent indexes can be
    // remapped afterwards.
    std::vector<int> sorted(static_cast<size_t>(count));
    std::iota(sorted.begin(), sorted.end(), 0);
    const Field field = m_fields.at(column);
    const bool descending = order == Qt::DescendingOrder;
    // Rows that tie keep their order, so sorting by one column and then another sorts by both.
    if (field == NameField) {
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](int a, int b) { return descending ? rows.at(b) < rows.at(a) : rows.at(a) < rows.at(b); });
    } else if (field == SizeField) {
        // Each key is computed once per row instead of once per comparison.
        std::vector<qint64> keys(static_cast<size_t>(count));
        for (int row = 0; row < count; ++row) {
            const auto info = m_rows.constFind(rows.at(row));
            keys[size_t(row)] = info != m_rows.constEnd() && info->preview.readable ? info->preview.size : -1;
        }
        std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
            return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
        });
    } else {
        std::vector<QString> keys(static_cast<size_t>(count));
        // A row without RowInfo is keyed the same way data() shows it.
        const RowInfo unknown;
        for (int row = 0; row < count; ++row) {
            const auto info = m_rows.constFind(rows.at(row));
            keys[size_t(row)] = fieldText(field, rows.at(row), info != m_rows.constEnd() ? *info : unknown);
        }
        std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
            return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
        });
    }

    // The rows are rewritten in place inside a layout change rather than set anew, which would
    // reset the model and lose the selection and the current row.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Inverts the permutation. For example, rows [c, a, b] sorted by name give sorted = [1, 2, 0],
    // so newRowOf = [2, 0, 1], and a persistent index on old row 0 ("c") moves to row 2.
    std::vector<int> newRowOf(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row)
        newRowOf[size_t(sorted[size_t(row)])] = row;
    {
        // Suppresses the per-row dataChanged signals; views learn of the move only through
        // layoutChanged.
        const QSignalBlocker quiet(this);
        for (int row = 0; row < count; ++row)
            QStringListModel::setData(QStringListModel::index(row), rows.at(sorted[size_t(row)]), Qt::EditRole);
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(index.isValid() ? createIndex(newRowOf[size_t(index.row())], index.column()) : QModelIndex());
    // Moves the selection and the current row to their files' new rows, keeping the column.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::emitColumnsChanged()
{
    // Covers columns 1 and up for every row; the paths in column 0 are unchanged. With an empty
    // list or only the name column, nothing is emitted.
    if (rowCount() > 0 && m_fields.size() > 1)
        emit dataChanged(index(0, 1), index(rowCount() - 1, m_fields.size() - 1));
}

void FileListModel::setFailures(int firstRow, const QStringList &reasons)
{
    const QStringList &paths = stringList();
    // Rows that are no longer there have nothing to show.
    const int count = std::min(reasons.size(), paths.size() - firstRow);
    if (firstRow < 0 || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        const QString &path = paths.at(firstRow + i);
        // An empty reason clears the row's earlier failure.
        if (reasons.at(i).isEmpty())
            m_failures.remove(path);
        else
            m_failures.insert(path, reasons.at(i));
    }
    // Column 0 is included because the name's tool tip shows the failure.
    emit dataChanged(index(firstRow, 0), index(firstRow + count - 1, m_fields.size() - 1),
                     {Qt::DisplayRole, Qt::ToolTipRole, FailureRole});
}

void FileListModel::clearFailures()
{
    const bool hadFailures = !m_failures.isEmpty();
    m_failures.clear();
    // A batch starts with this: room for a reason for every row spares regrowing the table while
    // a batch whose files all fail fills it.
    m_failures.reserve(rowCount());
    // The signal is sent only when a reason was actually shown before.
    if (hadFailures && rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, m_fields.size() - 1),
                         {Qt::DisplayRole, Qt::ToolTipRole, FailureRole});
}

void FileListModel::forgetAll()
{
    m_rows.clear();
    m_samples.clear();
    m_failures.clear();
    emitColumnsChanged();
}

void FileListModel::setReading(bool reading)
{
    // Skips the repaint when the state is unchanged.
    if (m_reading == reading)
        return;
    m_reading = reading;
    emitColumnsChanged();
}

void FileListModel::setPreviews(const QVector<FilePreview> &previews)
{
    m_rows.reserve(rowCount());
    for (const FilePreview &preview : previews) {
        // operator[] creates an entry for a path not yet known. Its empty row source matches a
        // preview read with the content deciding.
        RowInfo &info = m_rows[preview.path];
        // A file whose source changed meanwhile is read again with the new one.
        if (info.rowSource != preview.rowSource || preview.planGeneration != m_planGeneration)
            continue;
        info.preview = preview;
    }
    emitColumnsChanged();
}

FileListModel::PreviewState FileListModel::previewState(const QString &path) const
{
    return stateOf(m_rows.value(path));
}

QStringList FileListModel::pathsToPreview(bool includeUnread, QStringList *rowSources) const
{
    const QStringList rows = stringList();
    // When nothing is known below, rowSources stays empty instead of one entry per path.
    if (rowSources)
        rowSources->clear();
    // Nothing known yet (a search, a list emptied before a drop): every row, as listed.
    if (m_rows.isEmpty())
        return includeUnread ? rows : QStringList();
    QStringList paths;
    for (const QString &path : rows) {
        const auto info = m_rows.constFind(path);
        // "Read" means a preview was ever stored. Read rows are listed only when stale; unread
        // rows, including those that only have a chosen source, follow includeUnread.
        const bool read = info != m_rows.constEnd() && !info->preview.path.isEmpty();
        const bool wanted = read ? !previewIsCurrent(*info) : includeUnread;
        if (!wanted)
            continue;
        paths.append(path);
        if (rowSources)
            rowSources->append(info != m_rows.constEnd() ? info->rowSource : QString());
    }
    return paths;
}

void FileListModel::invalidatePlans()
{
    // Every stored preview now has an older generation, so previewIsCurrent fails for each of
    // them.
    ++m_planGeneration;
    emitColumnsChanged();
}

void FileListModel::setRowSource(const QList<int> &rows, const QString &charset)
{
    for (int row : rows) {
        // Rows outside the list are ignored.
        if (row < 0 || row >= rowCount())
            continue;
        const QString path = pathAt(row);
        m_rows[path].rowSource = charset;
        // The cached sample is dropped because the tip shows samples only while no source is
        // chosen.
        m_samples.remove(path);
    }
    emitColumnsChanged();
}

FileListModel::Counts FileListModel::counts() const
{
    Counts counts;
    const QStringList rows = stringList();
    counts.total = rows.size();
    for (const QString &path : rows) {
        const auto info = m_rows.constFind(path);
        if (info == m_rows.constEnd() || !previewIsCurrent(*info)) {
            // Not known: the batch checks it itself, unless it is being read now.
            if (m_reading)
                ++counts.reading;
            else
                ++counts.toChange;
            continue;
        }
        if (!info->preview.readable) {
            ++counts.refused;
            continue;
        }
        if (!info->preview.planned) {
            // Only the mark is known: a file without one needs nothing.
            if (info->preview.hasMark)
                ++counts.toChange;
            else
                ++counts.unchanged;
            continue;
        }
        // A current, planned preview is counted by its plan's action.
        switch (info->preview.plan.action) {
        case RecodePlan::Recode: ++counts.toChange; break;
        case RecodePlan::Unchanged: ++counts.unchanged; break;
        case RecodePlan::Refuse: ++counts.refused; break;
        }
    }
    return counts;
}
