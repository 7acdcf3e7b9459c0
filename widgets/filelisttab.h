#pragma once

#include "app/settingable.h"
#include "text/batchjournal.h"
#include "widgets/eventpump.h"
#include "widgets/filelistmodel.h"
#include "widgets/filepreview.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class BatchSession;
class QCheckBox;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QEventLoop;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QPushButton;
class QStringListModel;
class MyListView;

enum WorkState : int { Idle = 0, Collecting = 1, Processing = 2, Stopping = 3 };

// What became of one listed file in a batch.
struct BatchFileOutcome
{
    bool done = false;  // the file is finished with and leaves the list
    QString failure;  // why not, as a user text, when it stays listed
};

// How a batch went, for its summary.
struct BatchSummary
{
    int total = 0;  // files listed when the batch started
    int done = 0;
    bool stopped = false;  // Stop (or closing the window) ended it with files left to do
    // "path: reason" of the first files that stay listed, as many as the summary box shows
    QStringList failures;
    int failedCount = 0;  // all files that stay listed

    int failed() const { return failedCount; }
};

// The file list panel that both batch tabs share: folder, mask and hidden-files option, Find and
// Stop, the list filled by search or drop, thinned by Delete or emptied by Clear, the double-click
// that opens a file in the recode-text tab, and the state machine that keeps a second operation
// from starting while a loop runs. A tab supplies its form's widgets, its acceptance test, its
// own working controls and the charset that a double-click sends.
class FileListTab : public QWidget, public Settingable
{
    Q_OBJECT

public:
    explicit FileListTab(QWidget *parent = nullptr);

    void setState(WorkState state);
    WorkState state() const { return m_state; }
    // The window is closing: a running search, drop or batch ends after the file in hand, and
    // its summary goes only to the status bar, with no box to answer.
    void stopForClose();
    // Walks `path` with the tab's mask and hidden option, appends the accepted files to `list`
    // and sorts the whole list.
    void searchFiles(const QString &path, QStringList &list);

    // Puts `folder` in the path field and searches it, as Find does.
    void findInFolder(const QString &folder);
    // Adds files and searched folders to the list, as a drop of them does.
    void addPaths(const QStringList &paths);

    QStringListModel *filesModel = nullptr;
    bool stopRequested = false;

    // The list's model with its columns; the same object as filesModel.
    FileListModel *listModel() const { return m_listModel; }
    // The source charset the user chose for a listed file, which the batch reads it in; empty
    // when its content decides.
    QString rowSource(const QString &path) const;
    // Chooses the source of these rows (empty: the content decides) and plans them again.
    void setRowSource(const QList<int> &rows, const QString &charset);
    // Renames the chosen rows' files whose names aren't UTF-8 to their readable UTF-8 names,
    // after showing old and new names; a rename run is a batch of its own, which undo reverts.
    void fixNamesOfRows(const QList<int> &rows);
    // The menu that chooses the source of the selected rows; for a single file whose charset is in
    // doubt, it also shows its first lines in each charset it may be in. Null when the tab reads
    // no sources. The caller owns it.
    QMenu *sourceMenu(QWidget *parent);
    // The listed files are still being read in the background.
    bool previewRunning() const { return m_previewWorker && m_previewWorker->isRunning(); }
    // A list this long or shorter is read at once, not in the background.
    static constexpr int kInlinePreviewRows = 64;

    // The folder a search walks for the text of the path field: "~" and "~/..." name the
    // home folder.
    static QString searchFolder(const QString &entered);

signals:
    void statusUpdated(const QString &status);
    void recodeFile(const QString &data, const QString &encoding);
    // How far the running loop is: `done` files of `total` (at the start, then at the pace of
    // the status texts), or, with `total` 0, busy without a count (a search or a drop).
    // progressEnded follows when the tab is idle again.
    void progressChanged(int done, int total);
    void progressEnded();
    // The user asked to undo the last batch on files (the window does it: it may be another tab's).
    void undoRequested();

protected:
    // The panel's widgets in the tab's form; set once by the tab's constructor.
    struct PanelWidgets
    {
        QLineEdit *pathEdit = nullptr;
        QLineEdit *maskEdit = nullptr;
        QPushButton *findButton = nullptr;
        QPushButton *stopButton = nullptr;
        QCheckBox *searchHiddenCheckbox = nullptr;
        QPushButton *clearListButton = nullptr;
        QPushButton *undoButton = nullptr;  // undoes the last batch on files, whichever ran it
        MyListView *filesList = nullptr;
        QList<QWidget *> tabWorkingControls;  // the tab's own, switched with the panel's
        // The extension of the tab's backup copies, when it makes any: a search leaves those out.
        QComboBox *backupExtensionCombo = nullptr;
        // The button that starts the batch, which says how many files it will change, and the
        // label beside it that counts the files it will leave.
        QPushButton *startButton = nullptr;
        QLabel *countLabel = nullptr;
        // The list's columns after the name.
        QVector<FileListModel::Field> fields;
    };
    // The panel's widgets of a tab's form; every form names them alike.
    template <class Form> static PanelWidgets panelOf(const Form *form, const QList<QWidget *> &tabWorkingControls)
    {
        PanelWidgets panel;
        panel.pathEdit = form->pathEdit;
        panel.maskEdit = form->maskEdit;
        panel.findButton = form->findButton;
        panel.stopButton = form->stopButton;
        panel.searchHiddenCheckbox = form->searchHiddenCheckbox;
        panel.clearListButton = form->clearListButton;
        panel.undoButton = form->undoButton;
        panel.filesList = form->filesList;
        panel.tabWorkingControls = tabWorkingControls;
        return panel;
    }
    // Builds the panel's share of the tab: current folder in the path, the model on the list, Idle.
    void setUpPanel(const PanelWidgets &widgets);

    // The folder, mask and hidden-files option in the tab's settings group, which is open.
    void loadPanelSettings(SettingsFile *settings);
    void savePanelSettings(SettingsFile *settings);

    // The tab's batch: works through the list from the top, `processFile` handling one file.
    // Files that are done leave the list, failed ones stay; Stop ends the run right after the
    // file in hand. `showProgress` says when a progress text is due.
    BatchSummary processListedFiles(
        const std::function<BatchFileOutcome(const QString &path, bool showProgress)> &processFile);
    // With nothing listed a batch has nothing to do: says so, instead of a success, and returns true.
    bool refuseEmptyList();
    // The texts a tab's batch ends with; %1 and %2 are counts.
    struct BatchEndTexts
    {
        QString stopped;  // "Остановлено: перекодировано %1 из %2"
        QString stoppedFailures;  // ", не удалось перекодировать: %1"
        QString allDone;  // "Все файлы успешно перекодированы!"
        QString someFailed;  // "Не удалось перекодировать %1 из %2" (files, total)
        bool failedInGenitive = false;  // "у 3 файлов" rather than "3 файла"
        bool pointsToLog = false;  // the status of failures names the activity log
    };
    // Starts a batch's session (lock, log, journal); says `notStarted` with the reason and returns
    // false when another batch runs. A journal that can't be written is logged, not fatal.
    bool startBatchSession(BatchSession &session, BatchJournalContents::Kind kind, const QString &notStarted);
    // How many listed files the list has read as bigger than `bytes`.
    int listedFilesBiggerThan(qint64 bytes) const;
    // Says how a batch ended: the status, and the box of failures.
    void reportBatchEnd(const BatchSummary &summary, const BatchEndTexts &texts);
    // The summary box of a batch with failures, the failed files and their reasons as its
    // details; not shown while the window closes.
    void warnAboutFailures(const QString &text, const BatchSummary &summary);
    // The failed files and reasons as the box shows them; a long list ends with a count of the rest.
    // `failedCount` counts the failures beyond those listed; -1 when the list holds them all.
    static QString failureDetails(const QStringList &failures, int failedCount = -1);
    static constexpr int kShownFailures = 100;

    virtual bool acceptsFile(const QString &path) const;
    // What the batch would do to a file, made from the form's current choices; none by default
    // (only the size and the byte-order mark are read).
    virtual PreviewPlanner previewPlanner() const { return {}; }
    // The start button's text for a batch that will change `files` files.
    virtual QString startButtonText(int files) const;
    // The text the start button has in the form.
    QString m_startButtonBaseText;

protected slots:
    // The form's choices that the plans depend on changed: every file read is planned again.
    void previewOptionsChanged();

private slots:
    // The start button and the count beside it, once the events in hand have run.
    void scheduleCountUpdate();
    // The charset a double-click (or Enter) opens `path` in.
    virtual QString doubleClickCharset(const QString &path) const = 0;

private slots:
    void on_selectPathButton_clicked();
    void on_findButton_clicked();
    void on_stopButton_clicked();
    void on_clearListButton_clicked();
    void on_undoButton_clicked() { emit undoRequested(); }
    void addNameFixAction(QMenu *menu, const QList<int> &rows, const QStringList &paths);
    void on_filesList_drop(QDropEvent *event);
    void on_filesList_dragEnter(QDragEnterEvent *event);
    void on_filesList_keyPressed(QKeyEvent *event);
    void on_filesList_doubleClicked(const QModelIndex &index);
    void on_filesList_menuRequested(const QPoint &globalPos);

private:
    // Reads the listed files that are not known yet (or no longer fit the choices): at once for a
    // short list, in the background for a long one.
    // With `includeUnread` false only the files read before are read again.
    void startPreview(bool includeUnread = true);
    void stopPreview();
    void previewsArrived(const QVector<FilePreview> &previews, int done, int total);
    void previewFinished();
    // Before a batch: waits until every listed file has been read. False when Stop ended the wait.
    bool waitForPreviews();
    void updateCounts();

    // Delete: removes the selected rows; the row after them becomes the current one.
    void removeSelectedRows();

    WorkState m_state = Idle;
    PanelWidgets m_panel;
    FileListModel *m_listModel = nullptr;  // filesModel, with the reasons of failed files
    // Paces status texts and event passes in the long loops.
    EventPump m_pump;
    bool m_closing = false;
    FilePreviewWorker *m_previewWorker = nullptr;
    QEventLoop *m_previewWait = nullptr;  // set while a batch waits for the reading to end
    bool m_countUpdatePending = false;
    QElapsedTimer m_countClock;  // since the last count
};
