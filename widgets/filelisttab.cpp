#include "widgets/filelisttab.h"

#include "widgets/dialogs.h"
#include "widgets/filecounts.h"
#include "widgets/filelistmodel.h"
#include "widgets/mylistview.h"
#include "widgets/searchexclusions.h"

#include "app/settingsio.h"
#include "text/folderwalk.h"
#include "text/localurl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStringListModel>
#include <QUrl>

#include <algorithm>
#include <ctime>

FileListTab::FileListTab(QWidget *parent)
    : QWidget(parent)
{
}

void FileListTab::setUpPanel(const PanelWidgets &widgets)
{
    m_panel = widgets;
    m_panel.pathEdit->setText(QDir::currentPath());
    m_listModel = new FileListModel(this);
    filesModel = m_listModel;
    m_panel.filesList->setModel(filesModel);
    setState(Idle);
}

void FileListTab::loadPanelSettings(SettingsFile *settings)
{
    restoreLineEdit(*settings, QStringLiteral("path"), m_panel.pathEdit);
    restoreLineEdit(*settings, QStringLiteral("mask"), m_panel.maskEdit);
    restoreCheckBox(*settings, QStringLiteral("searchInHiddenFolders"), m_panel.searchHiddenCheckbox);
}

void FileListTab::savePanelSettings(SettingsFile *settings)
{
    settings->setValue(QStringLiteral("path"), m_panel.pathEdit->text());
    settings->setValue(QStringLiteral("mask"), m_panel.maskEdit->text());
    settings->setValue(QStringLiteral("searchInHiddenFolders"), m_panel.searchHiddenCheckbox->isChecked());
}

BatchSummary FileListTab::processListedFiles(const std::function<BatchFileOutcome(const QString &, bool)> &processFile)
{
    setState(Processing);
    // Rows leave one by one; the list is drawn once, at the end.
    m_panel.filesList->setUpdatesEnabled(false);
    m_pump = EventPump();
    // The progress texts keep a clock of their own: the event pass after a file must not use up
    // the turn of the next file's text, or the status would keep naming the first file.
    EventPump statusPace;
    // The first status text a file shows is drawn at once, so the window names the file in hand
    // while it is worked on, not the one before it. The connection comes after the window's, so
    // the status bar already holds the text when the events run.
    bool drawNextStatus = false;
    const QMetaObject::Connection drawStatus = connect(this, &FileListTab::statusUpdated, this, [&] {
        if (!drawNextStatus)
            return;
        drawNextStatus = false;
        m_pump.run();
    });
    // Reasons are those of this run: a file that failed before may succeed now.
    m_listModel->clearFailures();
    BatchSummary summary;
    summary.total = filesModel->rowCount();
    int handled = 0;  // done or failed, for the progress bar
    emit progressChanged(handled, summary.total);
    int row = 0;  // failed files stay above the cursor
    while (row < filesModel->rowCount()) {
        const QString path = filesModel->index(row).data(Qt::DisplayRole).toString();
        // The pace counts from the start of the file that was named, so a file that takes longer
        // than the pace is followed by a text for the next one.
        const bool showProgress = statusPace.due();
        if (showProgress)
            statusPace.restartInterval();
        drawNextStatus = showProgress;
        const BatchFileOutcome outcome = processFile(path, showProgress);
        drawNextStatus = false;
        if (outcome.done) {
            filesModel->removeRows(row, 1);
            ++summary.done;
        } else {
            // The summary box shows only the first ones; the text of the others is never built.
            if (summary.failures.size() < kShownFailures)
                summary.failures.append(tr("%1: %2").arg(path, outcome.failure));
            m_listModel->setFailure(row, outcome.failure);
            ++summary.failedCount;
            ++row;
        }
        ++handled;
        // At the pace of the status texts: the bar redraws at once on every new count. Events
        // also run after a file that took longer than the pacing allows by itself, so that Stop
        // and closing the window take effect right after it, not one file late.
        if (showProgress || m_pump.due()) {
            emit progressChanged(handled, summary.total);
            m_pump.run();
        }
        if (stopRequested)
            break;
    }
    disconnect(drawStatus);
    summary.stopped = row < filesModel->rowCount();
    m_panel.filesList->setUpdatesEnabled(true);
    setState(Idle);
    return summary;
}

bool FileListTab::refuseEmptyList()
{
    if (filesModel->rowCount() > 0)
        return false;
    emit statusUpdated(tr("Список пуст: сначала найдите или перетащите файлы"));
    return true;
}

void FileListTab::warnAboutFailures(const QString &text, const BatchSummary &summary)
{
    if (!m_closing)
        Dialogs::warning(this, text, failureDetails(summary.failures, summary.failedCount));
}

QString FileListTab::failureDetails(const QStringList &failures, int failedCount)
{
    if (failedCount < 0)
        failedCount = failures.size();
    QStringList shown = failures.mid(0, kShownFailures);
    if (failedCount > shown.size())
        shown.append(tr("… и ещё файлов: %1").arg(groupedCount(failedCount - shown.size())));
    return shown.join(QLatin1Char('\n'));
}

bool FileListTab::acceptsFile(const QString &) const
{
    return true;
}

void FileListTab::setState(WorkState state)
{
    if (state != Idle && state != Collecting && state != Processing && state != Stopping)
        return;
    m_state = state;
    stopRequested = state == Stopping;
    const bool idle = state == Idle;
    QList<QWidget *> working{m_panel.findButton, m_panel.clearListButton, m_panel.filesList};
    working += m_panel.tabWorkingControls;
    for (QWidget *control : qAsConst(working))
        control->setEnabled(idle);
    m_panel.stopButton->setEnabled(state == Collecting || state == Processing);
    // A search or drop can't tell how much is left; a batch reports its own count.
    if (state == Collecting)
        emit progressChanged(0, 0);
    else if (idle)
        emit progressEnded();
}

void FileListTab::stopForClose()
{
    m_closing = true;
    if (m_state == Collecting || m_state == Processing)
        setState(Stopping);
}

namespace {

// A clock that is cheap to read but coarse (a few milliseconds). Reading the precise clock for
// every file found costs as much as finding the file on a virtual machine (about 0.2 µs), so the
// search asks the event pump only when this clock has moved on. Without one, every file asks.
qint64 coarseClockTick()
{
#ifdef CLOCK_MONOTONIC_COARSE
    timespec now;
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0)
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
    static qint64 calls = 0;
    return ++calls;
}

}  // namespace

void FileListTab::searchFiles(const QString &path, QStringList &list)
{
    QString mask = m_panel.maskEdit->text();
    // Read as every file, as users of other systems expect, not only names with a dot.
    if (mask == QLatin1String("*.*"))
        mask = QStringLiteral("*");

    // Entries start with the folder as the user entered it, with a final slash. The walk
    // matches the mask itself, on the names' bytes where it can, so names that are not UTF-8
    // are found too; it never enters version control folders below the searched one.
    const QString backupExtension =
        m_panel.backupExtensionCombo ? m_panel.backupExtensionCombo->currentText() : QString();
    FolderWalk walk(path, mask, m_panel.searchHiddenCheckbox->isChecked());
    m_pump = EventPump();
    QString filePath;
    qint64 lastTick = -1;
    while (walk.next(filePath)) {
        if (isBackupCopy(filePath, backupExtension))
            continue;
        if (acceptsFile(filePath))
            list.append(filePath);
        const qint64 tick = coarseClockTick();
        if (tick != lastTick && m_pump.due()) {
            emit statusUpdated(tr("Поиск файлов в %1").arg(QDir(walk.currentFolder()).absolutePath()));
            m_pump.run();
        }
        lastTick = tick;
        if (stopRequested)
            break;
    }
    emit statusUpdated(tr("Сортировка списка..."));
    m_pump.run();
    // The walk gives the paths in order, so a fresh search is sorted already; a list that held
    // other paths before is sorted again.
    if (!std::is_sorted(list.cbegin(), list.cend()))
        list.sort(Qt::CaseSensitive);
}

QString FileListTab::searchFolder(const QString &entered)
{
    QString folder = QDir::fromNativeSeparators(entered);
    if (folder == QLatin1String("~"))
        return QDir::homePath();
    if (folder.startsWith(QLatin1String("~/")))
        return QDir::homePath() + folder.mid(1);
    return folder;
}

void FileListTab::on_findButton_clicked()
{
    const QString folder = searchFolder(m_panel.pathEdit->text());
    if (!QFileInfo(folder).isDir()) {
        // A mistyped folder would otherwise look like a folder without matching files.
        emit statusUpdated(tr("Папка не найдена: %1").arg(folder));
        return;
    }
    setState(Collecting);
    filesModel->setStringList(QStringList());
    m_listModel->clearFailures();
    QStringList found;
    searchFiles(folder, found);
    filesModel->setStringList(found);
    const bool stopped = stopRequested;
    setState(Idle);
    if (stopped)
        emit statusUpdated(tr("Поиск остановлен, найдено файлов: %1").arg(groupedCount(found.size())));
    else
        emit statusUpdated(tr("Поиск завершён, найдено файлов: %1").arg(groupedCount(found.size())));
}

void FileListTab::on_stopButton_clicked()
{
    setState(Stopping);
}

void FileListTab::on_clearListButton_clicked()
{
    filesModel->setStringList(QStringList());
    m_listModel->clearFailures();
    emit statusUpdated(tr("Список файлов очищен"));
}

void FileListTab::on_selectPathButton_clicked()
{
    const QString folder = Dialogs::existingFolder(this, QString(), searchFolder(m_panel.pathEdit->text()));
    if (!folder.isEmpty())
        m_panel.pathEdit->setText(folder);
}

void FileListTab::on_filesList_dragEnter(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void FileListTab::on_filesList_drop(QDropEvent *event)
{
    QStringList list = filesModel->stringList();
    const int oldCount = list.size();
    setState(Collecting);
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls) {
        const QString localPath = localPathOfUrl(url);
        if (!localPath.isEmpty()) {
            const QFileInfo info(localPath);
            if (info.isFile()) {
                if (acceptsFile(info.absoluteFilePath()))
                    list.append(info.absoluteFilePath());
            } else if (info.isDir()) {
                searchFiles(info.absoluteFilePath(), list);
            }
        }
        if (stopRequested)
            break;
    }
    emit statusUpdated(tr("Построение списка"));
    m_pump.run();
    list.removeDuplicates();
    filesModel->setStringList(list);
    if (stopRequested)
        emit statusUpdated(tr("Остановлено, добавлено файлов: %1").arg(groupedCount(list.size() - oldCount)));
    else
        emit statusUpdated(tr("Добавлено файлов: %1").arg(groupedCount(list.size() - oldCount)));
    setState(Idle);
}

void FileListTab::on_filesList_keyPressed(QKeyEvent *event)
{
    if (!m_panel.filesList->isEnabled())
        return;
    switch (event->key()) {
    case Qt::Key_Delete: removeSelectedRows(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Opens the current file as a double-click does.
        const QModelIndex current = m_panel.filesList->currentIndex();
        if (current.isValid()) {
            const QString path = current.data(Qt::DisplayRole).toString();
            emit recodeFile(path, doubleClickCharset(path));
        }
        break;
    }
    default: break;
    }
}

void FileListTab::removeSelectedRows()
{
    // The selection's ranges are read once and the list is rebuilt in one pass: asking the
    // selection model row by row, or removing rows one at a time, grows with the square of
    // the list's length.
    const QItemSelection selection = m_panel.filesList->selectionModel()->selection();
    std::vector<bool> removed(size_t(filesModel->rowCount()), false);
    int selectedCount = 0;
    int lastRemoved = -1;
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (row >= 0 && size_t(row) < removed.size() && !removed[size_t(row)]) {
                removed[size_t(row)] = true;
                ++selectedCount;
                lastRemoved = std::max(lastRemoved, row);
            }
        }
    }
    if (selectedCount == 0) {
        emit statusUpdated(tr("Из списка удалено файлов: %1").arg(0));
        return;
    }
    const QStringList rows = filesModel->stringList();
    QStringList kept;
    kept.reserve(rows.size() - selectedCount);
    // The row that followed the last removed one; it becomes the current row.
    int nextCurrent = -1;
    for (int row = 0; row < rows.size(); ++row) {
        if (removed[size_t(row)])
            continue;
        if (row > lastRemoved && nextCurrent < 0)
            nextCurrent = kept.size();
        kept.append(rows.at(row));
    }
    if (nextCurrent < 0)
        nextCurrent = kept.size() - 1;  // the removed rows were the last ones
    m_panel.filesList->setUpdatesEnabled(false);
    filesModel->setStringList(kept);
    // Resetting the model forgets the current row, and a later Shift-click or Shift+arrow
    // selects from the current row; it is left unselected, so a second Delete removes nothing
    // the user hasn't chosen.
    if (nextCurrent >= 0 && nextCurrent < kept.size())
        m_panel.filesList->selectionModel()->setCurrentIndex(filesModel->index(nextCurrent),
                                                             QItemSelectionModel::NoUpdate);
    m_panel.filesList->setUpdatesEnabled(true);
    emit statusUpdated(tr("Из списка удалено файлов: %1").arg(groupedCount(selectedCount)));
}

void FileListTab::on_filesList_doubleClicked(const QModelIndex &index)
{
    const QString path = index.data(Qt::DisplayRole).toString();
    emit recodeFile(path, doubleClickCharset(path));
}
