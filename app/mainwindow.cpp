#include "app/mainwindow.h"
#include "ui_mainwindow.h"
#include "velquin_version.h"

#include "text/apppaths.h"
#include "app/textviewer.h"
#include "tabs/abouttab.h"
#include "tabs/recodefilestab.h"
#include "tabs/recodetexttab.h"
#include "tabs/removebomtab.h"
#include "ui_recodefilestab.h"
#include "widgets/mylistview.h"
#include "text/appglobals.h"
#include "text/readablenames.h"
#include "text/activitylog.h"
#include "text/batchlock.h"
#include "text/textfile.h"
#include "text/undo.h"
#include "widgets/busycursor.h"
#include "widgets/dialogs.h"
#include "widgets/eventpump.h"
#include "widgets/filecounts.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QUrl>

namespace {
const QString kGroup = QStringLiteral("mainwindow");
const QString kCurrentTabKey = QStringLiteral("currentTab");
const QString kSaveStateKey = QStringLiteral("saveState");
const QString kGeometryKey = QStringLiteral("geometry");
const QSize kMinimumSize(640, 420);

// +1 for Ctrl+Tab and Ctrl+Page Down, -1 for Ctrl+Shift+Tab and Ctrl+Page Up, 0 for any other key.
int tabStep(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return 0;
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (key->key()) {
    case Qt::Key_Tab: return shift ? -1 : 1;
    case Qt::Key_Backtab: return -1;
    case Qt::Key_PageDown: return shift ? 0 : 1;
    case Qt::Key_PageUp: return shift ? 0 : -1;
    default: return 0;
    }
}
}

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(settingsFilePathForApp(), parent)
{
}

MainWindow::MainWindow(const QString &settingsPath, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Velquin " VELQUIN_VERSION));

    recodeTextTab = new RecodeTextTab(ui->tabWidget);
    ui->tabWidget->addTab(recodeTextTab, tr("Перекодировать текст"));
    recodeFilesTab = new RecodeFilesTab(ui->tabWidget);
    ui->tabWidget->addTab(recodeFilesTab, tr("Перекодировать файлы"));
    removeBomTab = new RemoveBomTab(ui->tabWidget);
    ui->tabWidget->addTab(removeBomTab, tr("Убрать BOM"));
    aboutTab = new AboutTab(ui->tabWidget);
    ui->tabWidget->addTab(aboutTab, tr("О программе"));
    // Only now do the forms tell how much room they need.
    fitToScreen();
    // Wide enough for every tab's label without the tab bar's arrows, and for the controls of a
    // row to stay usable; small enough for a 1920 x 1080 screen at twice the scale. A form that
    // needs more room scrolls.
    const QMargins margins = ui->centralWidget->layout()->contentsMargins();
    const int tabBarWidth = ui->tabWidget->tabBar()->sizeHint().width() + margins.left() + margins.right() +
        2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, ui->tabWidget);
    const QSize minimum = kMinimumSize.expandedTo(QSize(tabBarWidth, 0));
    setMinimumSize(minimum.boundedTo(screen() ? screen()->availableGeometry().size() * 0.9 : minimum));
    // Ctrl+Tab and Ctrl+Shift+Tab reach the tabs from whatever widget has the focus: a combo box
    // or a text pane would otherwise keep the keys to itself.
    qApp->installEventFilter(this);

    // The status bar draws its message on one line, cut off at the window's edge; the label
    // shows it instead, wrapped onto as many lines as it needs. It asks for no width of its own,
    // so a long path can't widen the window.
    statusText = new QLabel(ui->statusBar);
    statusText->setObjectName(QStringLiteral("statusText"));
    statusText->setTextFormat(Qt::PlainText);
    statusText->setWordWrap(true);
    statusText->setContentsMargins(4, 0, 4, 0);
    statusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui->statusBar->addPermanentWidget(statusText, 1);
    connect(ui->statusBar, &QStatusBar::messageChanged, statusText, &QLabel::setText);

    // Batches show how many files are done, searches that they are busy; hidden when idle.
    progressBar = new QProgressBar(ui->statusBar);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setFormat(tr("%v из %m"));
    // Wide enough for the count of a big batch on one line.
    progressBar->setFixedWidth(progressBar->fontMetrics().horizontalAdvance(tr("%1 из %2").arg(999999).arg(999999)) +
                               progressBar->fontMetrics().averageCharWidth() * 6);
    progressBar->hide();
    ui->statusBar->addPermanentWidget(progressBar);

    // F10 opens the menu bar, as in most desktop programs.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this,
            [this] { ui->menuBar->setActiveAction(ui->menuBar->actions().value(0)); });

    settingsFile = new SettingsFile(settingsPath);
    loadSettings(settingsFile);

    connect(recodeFilesTab, SIGNAL(statusUpdated(QString)), this, SLOT(setStatus(QString)));
    connect(recodeTextTab, SIGNAL(statusUpdated(QString)), this, SLOT(setStatus(QString)));
    connect(removeBomTab, SIGNAL(statusUpdated(QString)), this, SLOT(setStatus(QString)));
    connect(recodeFilesTab, SIGNAL(recodeFile(QString, QString)), this, SLOT(recodeFile(QString, QString)));
    connect(removeBomTab, SIGNAL(recodeFile(QString, QString)), this, SLOT(recodeFile(QString, QString)));
    for (FileListTab *tab : {static_cast<FileListTab *>(recodeFilesTab), static_cast<FileListTab *>(removeBomTab)}) {
        connect(tab, &FileListTab::progressChanged, this, &MainWindow::showProgress);
        connect(tab, &FileListTab::progressEnded, progressBar, &QWidget::hide);
    }
}

MainWindow::~MainWindow()
{
    delete recodeFilesTab;
    delete recodeTextTab;
    delete removeBomTab;
    delete aboutTab;
    delete settingsFile;  // writes what is still pending
    delete ui;
}

void MainWindow::loadSettings(SettingsFile *settings)
{
    settings->beginGroup(kGroup);
    bool isNumber = false;
    const int tab = settings->value(kCurrentTabKey, ui->tabWidget->currentIndex()).toInt(&isNumber);
    if (!isNumber)
        ui->tabWidget->setCurrentIndex(0);
    else if (tab >= 0 && tab < ui->tabWidget->count())
        ui->tabWidget->setCurrentIndex(tab);
    ui->actionSettingsSaveState->setChecked(settings->value(kSaveStateKey, false).toBool());
    // Data that is no saved geometry leaves the window as it is.
    restoreGeometry(settings->value(kGeometryKey).toByteArray());
    settings->endGroup();

    recodeTextTab->loadSettings(settings);
    recodeFilesTab->loadSettings(settings);
    removeBomTab->loadSettings(settings);
}

void MainWindow::saveSettings(SettingsFile *settings)
{
    settings->beginGroup(kGroup);
    settings->setValue(kCurrentTabKey, ui->tabWidget->currentIndex());
    settings->setValue(kGeometryKey, saveGeometry());
    settings->endGroup();

    recodeTextTab->saveSettings(settings);
    recodeFilesTab->saveSettings(settings);
    removeBomTab->saveSettings(settings);
    settings->sync();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A search or batch still running ends after the file in hand, without a box to answer.
    recodeFilesTab->stopForClose();
    removeBomTab->stopForClose();
    if (ui->actionSettingsSaveState->isChecked())
        saveSettings(settingsFile);
    event->accept();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    const int step = tabStep(static_cast<QKeyEvent *>(event));
    if (step == 0)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed, so that no widget's own shortcut takes the key; the key press follows.
        event->accept();
        return true;
    }
    const int count = ui->tabWidget->count();
    ui->tabWidget->setCurrentIndex((ui->tabWidget->currentIndex() + step + count) % count);
    return true;
}

bool MainWindow::event(QEvent *event)
{
    // The status bar shows outcomes until the next one; hovering a menu entry or a widget must
    // not replace them with its (mostly empty) status tip, as QMainWindow would.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void MainWindow::setStatus(const QString &status)
{
    // Paths in the texts may hold names that are not UTF-8; they are shown readably.
    ui->statusBar->showMessage(readableFileNames(status));
}

void MainWindow::showProgress(int done, int total)
{
    progressBar->setRange(0, total);
    progressBar->setValue(done);
    progressBar->show();
}

void MainWindow::undoLastFileOperation()
{
    if (recodeFilesTab->state() != Idle || removeBomTab->state() != Idle) {
        setStatus(tr("Отмена не начата: сначала дождитесь конца текущей операции"));
        return;
    }
    const AppFileLocations places = placesBesideLog(AppGlobals::instance()->logFilePath);
    const BatchJournalContents last = BatchJournal::read(places);
    if (!hasBatchToUndo(places) || last.entries.isEmpty()) {
        setStatus(tr("Нечего отменять"));
        return;
    }
    const QString question = tr("Вернуть в прежний вид файлы последней операции (%1, %2)? Файлы, изменённые после "
                                "неё, останутся как есть.")
                                 .arg(countOfFiles(last.entries.size()),
                                      QLocale().toString(last.started, QLocale::ShortFormat));
    if (!Dialogs::question(this, question))
        return;
    BatchLock lock(places.lockPath);
    if (!lock.tryAcquire() && lock.heldByAnother()) {
        setStatus(tr("Отмена не начата: %1").arg(lock.refusal()));
        return;
    }
    ActivityLogBatch log;
    BusyCursor busy;
    EventPump pump;
    QStringList refusals;
    BatchObserver observer;
    observer.fileFinished = [&](const FileOutcome &outcome, int handled, int total) {
        if (outcome.kind == FileOutcome::Refused && refusals.size() < 100)
            refusals.append(tr("%1: %2").arg(outcome.path, outcome.reason));
        if (pump.due()) {
            showProgress(handled, total);
            pump.run();
        }
    };
    const UndoReport report = undoLastBatch(places, observer);
    progressBar->hide();
    setStatus(report.summary);
    if (report.totals.refused > 0)
        Dialogs::warning(this, report.summary, refusals.join(QLatin1Char('\n')));
}

void MainWindow::recodeFile(const QString &path, const QString &charset)
{
    ui->tabWidget->setCurrentWidget(recodeTextTab);
    recodeTextTab->openFile(path, charset);
}

void MainWindow::openPath(const QString &path)
{
    if (!QFileInfo(path).isDir()) {
        // No charset was chosen for it: the tab detects one.
        recodeFile(path, QString());
        return;
    }
    ui->tabWidget->setCurrentWidget(recodeFilesTab);
    recodeFilesTab->findInFolder(path);
}

void MainWindow::openPaths(const QStringList &paths)
{
    if (paths.size() <= 1) {
        if (!paths.isEmpty())
            openPath(paths.first());
        return;
    }
    ui->tabWidget->setCurrentWidget(recodeFilesTab);
    // The list takes them as it takes a drop, so that it accepts, searches and reports the same.
    QStringList absolutePaths;
    for (const QString &path : paths)
        absolutePaths.append(QFileInfo(path).absoluteFilePath());
    recodeFilesTab->addPaths(absolutePaths);
    for (const QString &path : paths) {
        if (QFileInfo(path).isFile()) {
            openPath(path);
            return;
        }
    }
}

void MainWindow::fitToScreen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    // The tabs sit in a scroll area, so that a screen too small for their forms (a laptop at
    // twice the scale) still shows the whole window. Where there is room, the window starts
    // big enough for the forms, and so without scroll bars.
    const QSize formsMinimum =
        minimumSizeHint() + ui->tabWidget->minimumSizeHint() - ui->tabScrollArea->minimumSizeHint();
    // A tenth of the room is left for the window's frame and title, which are not known before
    // the window is shown.
    const QSize room = screen->availableGeometry().size() * 0.9;
    resize(size().expandedTo(formsMinimum).boundedTo(room));
}

void MainWindow::on_actionFileOpenLog_triggered()
{
    const QString path = AppGlobals::instance()->logFilePath;
    if (!QFileInfo::exists(path)) {
        ui->statusBar->showMessage(tr("Журнал ещё не создан: %1").arg(path));
        return;
    }
    // Never in Velquin itself: where it is the desktop's program for text files (or the desktop
    // can't say), the folder opens instead, with the log in it for the user's own viewer.
    const DefaultTextViewer viewer = defaultTextViewer();
    LogOpening opening = logOpening(path, viewer);
    if (!opening.folder && !QDesktopServices::openUrl(opening.url))
        opening = logOpening(path, DefaultTextViewer::Unknown);
    if (!opening.folder) {
        ui->statusBar->showMessage(tr("Журнал: %1").arg(path));
        return;
    }
    if (!QDesktopServices::openUrl(opening.url)) {
        ui->statusBar->showMessage(tr("Не удалось открыть журнал %1").arg(path));
        return;
    }
    ui->statusBar->showMessage(viewer == DefaultTextViewer::Velquin
                                   ? tr("Текстовые файлы по умолчанию открывает сама Velquin, поэтому открыта папка "
                                        "журнала: %1")
                                         .arg(path)
                                   : tr("Открыта папка журнала: %1").arg(path));
}

void MainWindow::on_actionFileExit_triggered()
{
    close();
}

void MainWindow::on_actionSettingsSaveState_triggered()
{
    settingsFile->beginGroup(kGroup);
    settingsFile->setValue(kSaveStateKey, ui->actionSettingsSaveState->isChecked());
    settingsFile->endGroup();
    settingsFile->sync();
}
