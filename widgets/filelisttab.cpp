#include "widgets/filelisttab.h"

#include "widgets/dialogs.h"
#include "widgets/filecounts.h"
#include "widgets/filelistmodel.h"
#include "widgets/mylistview.h"

#include "app/settingsio.h"
#include "text/activitylog.h"
#include "text/appglobals.h"
#include "text/batchsession.h"
#include "text/filenamecodec.h"
#include "text/readablenames.h"
#include "text/renamebatch.h"
#include "text/folderwalk.h"
#include "text/localurl.h"
#include "text/searchexclusions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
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
    m_listModel->setFields(QVector<FileListModel::Field>{FileListModel::NameField} + m_panel.fields);
    if (m_panel.fields.contains(FileListModel::CharsetField)) {
        m_listModel->setSampler([](const QString &path) {
            QStringList lines;
            for (const CandidateReading &reading : candidateReadings(path))
                lines.append(tr("в кодировке %1: %2").arg(reading.charset, reading.text));
            if (lines.isEmpty())
                return QString();
            return tr("Первые строки файла:") + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
        });
    }
    filesModel = m_listModel;
    m_panel.filesList->setModel(filesModel);
    // The columns start wide enough for their usual texts, the name wider; the outcome, whose
    // reasons are long, takes the rest.
    QHeaderView *header = m_panel.filesList->header();
    header->setStretchLastSection(true);
    const QFontMetrics metrics = m_panel.filesList->fontMetrics();
    for (int column = 0; column + 1 < m_listModel->columnCount(); ++column) {
        QString sample;
        switch (m_listModel->fields().at(column)) {
        case FileListModel::NameField: sample = QString(32, QLatin1Char('x')); break;
        case FileListModel::SizeField: sample = QStringLiteral("1 023,9 КБ"); break;
        case FileListModel::CharsetField: sample = QStringLiteral("неясно: koi8-r или cp866"); break;
        case FileListModel::ActionField: sample = QStringLiteral("перекодируется из koi8-r"); break;
        default: sample = tr("проверяется…"); break;
        }
        header->resizeSection(column, metrics.horizontalAdvance(sample) + 2 * metrics.averageCharWidth());
    }
    if (m_panel.startButton)
        m_startButtonBaseText = m_panel.startButton->text();
    // The start button and its count follow the list.
    for (const char *signal :
         {SIGNAL(modelReset()), SIGNAL(rowsRemoved(QModelIndex, int, int)), SIGNAL(rowsInserted(QModelIndex, int, int)),
          SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>))})
        connect(m_listModel, signal, this, SLOT(scheduleCountUpdate()));
    m_panel.filesList->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_previewWorker = new FilePreviewWorker(this);
    connect(m_previewWorker, &FilePreviewWorker::previewsReady, this, &FileListTab::previewsArrived);
    connect(m_previewWorker, &FilePreviewWorker::finished, this, &FileListTab::previewFinished);
    setState(Idle);
}

QString FileListTab::startButtonText(int files) const
{
    return tr("%1 (%2)").arg(m_startButtonBaseText, countOfFiles(files));
}

QString FileListTab::rowSource(const QString &path) const
{
    return m_listModel->rowSource(path);
}

void FileListTab::setRowSource(const QList<int> &rows, const QString &charset)
{
    m_listModel->setRowSource(rows, charset);
    startPreview();
}

QMenu *FileListTab::sourceMenu(QWidget *parent)
{
    if (!previewPlanner())
        return nullptr;
    QList<int> rows;
    const QModelIndexList selected = m_panel.filesList->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected)
        rows.append(index.row());
    if (rows.isEmpty() && m_panel.filesList->currentIndex().isValid())
        rows.append(m_panel.filesList->currentIndex().row());
    auto *menu = new QMenu(parent);
    if (rows.isEmpty()) {
        menu->addAction(tr("Выберите файлы, чтобы задать их исходную кодировку"))->setEnabled(false);
        return menu;
    }
    QStringList paths;
    for (int row : qAsConst(rows))
        paths.append(filesModel->index(row).data(Qt::DisplayRole).toString());
    // One file in doubt: its first lines in each charset it may be in, to pick the one that reads.
    if (rows.size() == 1 && rowSource(paths.first()).isEmpty()) {
        const QVector<CandidateReading> readings = candidateReadings(paths.first());
        if (!readings.isEmpty()) {
            menu->addSection(tr("Файл читается так:"));
            const QFontMetrics metrics = menu->fontMetrics();
            for (const CandidateReading &reading : readings) {
                const QString text = metrics.elidedText(tr("%1: %2").arg(reading.charset, reading.text), Qt::ElideRight,
                                                        60 * metrics.averageCharWidth());
                QAction *action = menu->addAction(QString(text).replace(QLatin1Char('&'), QLatin1String("&&")));
                action->setData(reading.charset);
                connect(action, &QAction::triggered, this,
                        [this, rows, charset = reading.charset]() { setRowSource(rows, charset); });
            }
        }
    }
    menu->addSection(rows.size() == 1 ? tr("Исходная кодировка файла") : tr("Исходная кодировка выбранных файлов"));
    QString common = rowSource(paths.first());
    for (const QString &path : qAsConst(paths)) {
        if (rowSource(path) != common) {
            common = QStringLiteral("\n");  // differs: nothing is checked
            break;
        }
    }
    auto addChoice = [&](const QString &text, const QString &charset) {
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(common == charset);
        action->setData(charset);
        connect(action, &QAction::triggered, this, [this, rows, charset]() { setRowSource(rows, charset); });
    };
    addChoice(tr("Определить по содержимому"), QString());
    for (const QString &charset : AppGlobals::instance()->fromCharsets)
        addChoice(charset, charset);
    addNameFixAction(menu, rows, paths);
    return menu;
}

void FileListTab::addNameFixAction(QMenu *menu, const QList<int> &rows, const QStringList &paths)
{
    int notUtf8 = 0;
    for (const QString &path : paths)
        notUtf8 += hasEscapedBytes(QFileInfo(path).fileName()) ? 1 : 0;
    if (notUtf8 == 0)
        return;
    menu->addSection(tr("Имена файлов"));
    QAction *action = menu->addAction(tr("Переименовать в UTF-8 (файлов с именем не в UTF-8: %1)...").arg(notUtf8));
    connect(action, &QAction::triggered, this, [this, rows]() { fixNamesOfRows(rows); });
}

void FileListTab::fixNamesOfRows(const QList<int> &rows)
{
    if (m_state != Idle)
        return;
    QStringList paths;
    for (int row : rows)
        paths.append(filesModel->index(row).data(Qt::DisplayRole).toString());
    QVector<NameFix> fixes;
    QStringList shown;
    for (const QString &path : qAsConst(paths)) {
        if (!hasEscapedBytes(QFileInfo(path).fileName()))
            continue;
        const NameFix fix = planNameFix(path);
        if (fix.newPath.isEmpty()) {
            shown.append(tr("%1 — не будет переименован: %2").arg(readableFileNames(path), fix.refusal));
            continue;
        }
        fixes.append(fix);
        shown.append(tr("%1 → %2").arg(readableFileNames(path), QFileInfo(fix.newPath).fileName()));
    }
    if (fixes.isEmpty()) {
        emit statusUpdated(
            tr("Переименовывать нечего: %1").arg(shown.value(0, tr("имена выбранных файлов уже в UTF-8"))));
        return;
    }
    constexpr int kShownNames = 20;
    QString list = shown.mid(0, kShownNames).join(QLatin1Char('\n'));
    if (shown.size() > kShownNames)
        list += QLatin1Char('\n') + tr("… и ещё файлов: %1").arg(groupedCount(shown.size() - kShownNames));
    if (!Dialogs::question(this,
                           tr("Переименовать файлы в UTF-8 (%1)? Содержимое файлов не меняется.\n\n%2")
                               .arg(countOfFiles(fixes.size()), list)))
        return;
    BatchSession session(placesBesideLog(AppGlobals::instance()->logFilePath));
    if (!startBatchSession(session, BatchJournalContents::Rename, tr("Переименование не начато: %1")))
        return;
    RenameBatch batch;
    batch.setRecorder(session.recorder());
    QHash<QString, QString> renamed;
    BatchSummary summary;
    summary.total = fixes.size();
    for (const NameFix &fix : qAsConst(fixes)) {
        const FileOutcome outcome = batch.rename(fix.path);
        writeLog(outcome.logLine);
        if (outcome.kind == FileOutcome::Done) {
            renamed.insert(fix.path, fix.newPath);
            ++summary.done;
        } else {
            ++summary.failedCount;
            if (summary.failures.size() < kShownFailures)
                summary.failures.append(tr("%1: %2").arg(fix.path, outcome.reason));
        }
    }
    // The rows follow their files to the new names.
    QStringList rowsNow = filesModel->stringList();
    for (QString &row : rowsNow)
        row = renamed.value(row, row);
    filesModel->setStringList(rowsNow);
    startPreview();
    const QString status =
        tr("Переименовано файлов: %1 из %2").arg(groupedCount(summary.done), groupedCount(summary.total));
    emit statusUpdated(status);
    if (summary.failed() > 0)
        warnAboutFailures(status, summary);
}

void FileListTab::on_filesList_menuRequested(const QPoint &globalPos)
{
    if (!m_panel.filesList->isEnabled())
        return;
    QMenu *menu = sourceMenu(this);
    if (!menu)
        return;
    menu->exec(globalPos);
    delete menu;
}

void FileListTab::startPreview(bool includeUnread)
{
    m_previewWorker->cancel();
    QStringList sources;
    const QStringList paths = m_listModel->pathsToPreview(includeUnread, &sources);
    if (paths.isEmpty()) {
        previewFinished();
        return;
    }
    const PreviewPlanner planner = previewPlanner();
    if (paths.size() <= kInlinePreviewRows) {
        // A short list is read at once: it takes less time than starting a thread.
        QVector<FilePreview> previews;
        previews.reserve(paths.size());
        for (int i = 0; i < paths.size(); ++i) {
            previews.append(previewFile(paths.at(i), sources.value(i), planner));
            previews.last().planGeneration = m_listModel->planGeneration();
        }
        m_listModel->setPreviews(previews);
        previewFinished();
        return;
    }
    m_listModel->setReading(true);
    m_previewWorker->start(paths, sources, planner, m_listModel->planGeneration());
    m_panel.stopButton->setEnabled(m_state != Stopping);
    emit progressChanged(0, paths.size());
}

void FileListTab::stopPreview()
{
    if (!m_previewWorker->isRunning())
        return;
    m_previewWorker->cancel();
    previewFinished();
}

void FileListTab::previewsArrived(const QVector<FilePreview> &previews, int done, int total)
{
    m_listModel->setPreviews(previews);
    if (m_state == Idle || m_previewWait)
        emit progressChanged(done, total);
}

void FileListTab::previewFinished()
{
    m_listModel->setReading(false);
    if (m_previewWait) {
        m_previewWait->quit();
        return;
    }
    if (m_state == Idle) {
        m_panel.stopButton->setEnabled(false);
        emit progressEnded();
    }
    scheduleCountUpdate();
}

bool FileListTab::waitForPreviews()
{
    if (!previewRunning())
        return true;
    // A list given anew while the reading ran has nothing to wait for.
    if (m_listModel->counts().reading == 0) {
        stopPreview();
        return true;
    }
    // The batch starts on files whose plans are known; the wait shows as the reading's progress.
    QEventLoop wait;
    m_previewWait = &wait;
    QTimer notice;
    notice.setSingleShot(true);
    connect(&notice, &QTimer::timeout, this, [this]() {
        emit statusUpdated(tr("Файлы ещё проверяются; обработка начнётся, когда проверка закончится"));
    });
    notice.start(300);
    wait.exec();
    m_previewWait = nullptr;
    if (!stopRequested)
        return true;
    stopPreview();
    return false;
}

void FileListTab::previewOptionsChanged()
{
    if (!previewPlanner())
        return;
    m_listModel->invalidatePlans();
    // The files read before are planned again, and a reading in hand goes on with the new
    // choices; a list never read stays so.
    startPreview(previewRunning());
}

void FileListTab::scheduleCountUpdate()
{
    if (m_countUpdatePending || !m_panel.startButton)
        return;
    m_countUpdatePending = true;
    // Counting a long list costs a pass over it: while its files are being read, a few times a
    // second is enough.
    constexpr qint64 kCountIntervalMs = 250;
    const qint64 since = m_countClock.isValid() ? m_countClock.elapsed() : kCountIntervalMs;
    QTimer::singleShot(int(std::max<qint64>(0, kCountIntervalMs - since)), this, &FileListTab::updateCounts);
}

void FileListTab::updateCounts()
{
    m_countUpdatePending = false;
    // A running batch changes the list row by row; it is counted again when it ends.
    if (!m_panel.startButton || m_state != Idle)
        return;
    m_countClock.start();
    const FileListModel::Counts counts = m_listModel->counts();
    m_panel.startButton->setText(counts.total == 0 ? m_startButtonBaseText : startButtonText(counts.toChange));
    if (!m_panel.countLabel)
        return;
    QStringList skipped;
    if (counts.unchanged > 0)
        skipped.append(tr("не изменятся: %1").arg(groupedCount(counts.unchanged)));
    if (counts.refused > 0)
        skipped.append(tr("будет отказано: %1").arg(groupedCount(counts.refused)));
    QStringList parts;
    if (!skipped.isEmpty())
        parts.append(tr("Пропускается файлов: %1 (%2)")
                         .arg(groupedCount(counts.unchanged + counts.refused), skipped.join(tr(", "))));
    if (counts.reading > 0)
        parts.append(tr("ещё проверяется: %1").arg(groupedCount(counts.reading)));
    m_panel.countLabel->setText(parts.join(tr("; ")));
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
    if (!waitForPreviews()) {
        // Stopped before any file was touched.
        BatchSummary stopped;
        stopped.total = filesModel->rowCount();
        stopped.stopped = true;
        setState(Idle);
        return stopped;
    }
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
    QStringList newFailures;  // the reasons of the rows failed since the list was last told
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
            newFailures.append(outcome.failure);
            ++summary.failedCount;
            ++row;
        }
        ++handled;
        // At the pace of the status texts: the bar redraws at once on every new count. Events
        // also run after a file that took longer than the pacing allows by itself, so that Stop
        // and closing the window take effect right after it, not one file late.
        if (showProgress || m_pump.due()) {
            m_listModel->setFailures(row - newFailures.size(), newFailures);
            newFailures.clear();
            emit progressChanged(handled, summary.total);
            m_pump.run();
        }
        if (stopRequested)
            break;
    }
    m_listModel->setFailures(row - newFailures.size(), newFailures);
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

bool FileListTab::startBatchSession(BatchSession &session, BatchJournalContents::Kind kind, const QString &notStarted)
{
    if (!session.start(kind)) {
        emit statusUpdated(notStarted.arg(session.refusal()));
        return false;
    }
    if (!session.journalWarning().isEmpty())
        writeLog(session.journalWarning());
    return true;
}

int FileListTab::listedFilesBiggerThan(qint64 bytes) const
{
    int count = 0;
    const QStringList paths = filesModel->stringList();
    for (const QString &path : paths)
        count += m_listModel->preview(path).size > bytes ? 1 : 0;
    return count;
}

void FileListTab::reportBatchEnd(const BatchSummary &summary, const BatchEndTexts &texts)
{
    if (summary.stopped) {
        QString status = texts.stopped.arg(groupedCount(summary.done), countOfFilesGenitive(summary.total));
        if (summary.failed() > 0)
            status += texts.stoppedFailures.arg(groupedCount(summary.failed()));
        emit statusUpdated(status);
        if (summary.failed() > 0)
            warnAboutFailures(status, summary);
        return;
    }
    if (summary.failed() == 0) {
        emit statusUpdated(texts.allDone);
        return;
    }
    const QString failedFiles =
        texts.failedInGenitive ? countOfFilesGenitive(summary.failed()) : countOfFiles(summary.failed());
    const QString warning = texts.someFailed.arg(failedFiles, groupedCount(summary.total));
    if (texts.pointsToLog) {
        emit statusUpdated(tr("%1. Обратитесь к журналу %2 для более подробной информации.")
                               .arg(warning, AppGlobals::instance()->logFilePath));
    } else {
        emit statusUpdated(warning);
    }
    warnAboutFailures(warning, summary);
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
    QList<QWidget *> working{m_panel.findButton, m_panel.clearListButton, m_panel.undoButton, m_panel.filesList};
    working += m_panel.tabWorkingControls;
    for (QWidget *control : qAsConst(working)) {
        if (control)
            control->setEnabled(idle);
    }
    m_panel.stopButton->setEnabled(state == Collecting || state == Processing || (idle && previewRunning()));
    if (state == Stopping && m_previewWait)
        m_previewWait->quit();
    // A search or drop can't tell how much is left; a batch reports its own count.
    if (state == Collecting)
        emit progressChanged(0, 0);
    else if (idle && !previewRunning())
        emit progressEnded();
    if (idle)
        scheduleCountUpdate();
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
    stopPreview();
    setState(Collecting);
    filesModel->setStringList(QStringList());
    m_listModel->forgetAll();
    QStringList found;
    searchFiles(folder, found);
    filesModel->setStringList(found);
    const bool stopped = stopRequested;
    setState(Idle);
    startPreview();
    if (stopped)
        emit statusUpdated(tr("Поиск остановлен, найдено файлов: %1").arg(groupedCount(found.size())));
    else
        emit statusUpdated(tr("Поиск завершён, найдено файлов: %1").arg(groupedCount(found.size())));
}

void FileListTab::on_stopButton_clicked()
{
    if (m_state == Idle) {
        // Only the background reading runs: the files not read yet stay unknown.
        const FileListModel::Counts counts = m_listModel->counts();
        stopPreview();
        emit statusUpdated(tr("Проверка файлов остановлена, не проверено: %1").arg(groupedCount(counts.reading)));
        return;
    }
    setState(Stopping);
}

void FileListTab::on_clearListButton_clicked()
{
    stopPreview();
    filesModel->setStringList(QStringList());
    m_listModel->forgetAll();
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

namespace {

// Keeps the first of entries equal as strings. A list that a dropped folder's search has sorted
// holds them side by side, which takes one pass instead of a set of every entry.
void removeExactDuplicates(QStringList &list)
{
    if (!std::is_sorted(list.cbegin(), list.cend())) {
        list.removeDuplicates();
        return;
    }
    if (std::adjacent_find(list.cbegin(), list.cend()) == list.cend())
        return;
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

}  // namespace

void FileListTab::findInFolder(const QString &folder)
{
    m_panel.pathEdit->setText(folder);
    on_findButton_clicked();
}

void FileListTab::on_filesList_drop(QDropEvent *event)
{
    QStringList paths;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls)
        paths.append(localPathOfUrl(url));
    addPaths(paths);
}

void FileListTab::addPaths(const QStringList &paths)
{
    QStringList list = filesModel->stringList();
    const int oldCount = list.size();
    stopPreview();
    setState(Collecting);
    for (const QString &localPath : paths) {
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
    removeExactDuplicates(list);
    filesModel->setStringList(list);
    if (stopRequested)
        emit statusUpdated(tr("Остановлено, добавлено файлов: %1").arg(groupedCount(list.size() - oldCount)));
    else
        emit statusUpdated(tr("Добавлено файлов: %1").arg(groupedCount(list.size() - oldCount)));
    setState(Idle);
    startPreview();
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
