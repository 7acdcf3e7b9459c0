#include "app/mainwindow.h"
#include "ui_mainwindow.h"
#include "velquin_version.h"

#include "app/apppaths.h"
#include "tabs/abouttab.h"
#include "tabs/recodefilestab.h"
#include "tabs/recodetexttab.h"
#include "tabs/removebomtab.h"
#include "ui_recodefilestab.h"
#include "text/appglobals.h"
#include "text/textfile.h"
#include "widgets/dialogs.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace {
const QString kGroup = QStringLiteral("mainwindow");
const QString kCurrentTabKey = QStringLiteral("currentTab");
const QString kSaveStateKey = QStringLiteral("saveState");
const QString kGeometryKey = QStringLiteral("geometry");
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
    fitToScreen();

    recodeTextTab = new RecodeTextTab(ui->tabWidget);
    ui->tabWidget->addTab(recodeTextTab, tr("Перекодировать текст"));
    recodeFilesTab = new RecodeFilesTab(ui->tabWidget);
    ui->tabWidget->addTab(recodeFilesTab, tr("Перекодировать файлы"));
    removeBomTab = new RemoveBomTab(ui->tabWidget);
    ui->tabWidget->addTab(removeBomTab, tr("Убрать BOM"));
    aboutTab = new AboutTab(ui->tabWidget);
    ui->tabWidget->addTab(aboutTab, tr("О программе"));

    settingsFile = new SettingsFile(settingsPath);
    loadSettings(settingsFile);

    connect(recodeFilesTab, SIGNAL(statusUpdated(QString)), this, SLOT(setStatus(QString)));
    connect(recodeTextTab, SIGNAL(statusUpdated(QString)), this, SLOT(setStatus(QString)));
    connect(removeBomTab, SIGNAL(statusUpdated(QString)), this, SLOT(setStatus(QString)));
    connect(recodeFilesTab, SIGNAL(recodeFile(QString, QString)), this, SLOT(recodeFile(QString, QString)));
    connect(removeBomTab, SIGNAL(recodeFile(QString, QString)), this, SLOT(recodeFile(QString, QString)));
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

void MainWindow::setStatus(const QString &status)
{
    ui->statusBar->showMessage(status);
}

void MainWindow::recodeFile(const QString &path, const QString &charset)
{
    ui->tabWidget->setCurrentWidget(recodeTextTab);
    const TextFileReadResult result = readTextFile(path, charset);
    if (result.ok) {
        recodeTextTab->setFromCharset(QStringLiteral("windows-1251"));
        recodeTextTab->setFromText(result.text);
        AppGlobals::instance()->lastFilePath = path;
        ui->statusBar->showMessage(tr("Открыт файл %1 в кодировке %2").arg(path, charset));
        return;
    }
    const QString message = tr("Не удалось открыть файл %1. Ошибка: %2").arg(path, result.errorString);
    ui->statusBar->showMessage(message);
    Dialogs::critical(this, message);
}

void MainWindow::openPath(const QString &path)
{
    if (!QFileInfo(path).isDir()) {
        recodeFile(path, QStringLiteral("windows-1251"));
        return;
    }
    ui->tabWidget->setCurrentWidget(recodeFilesTab);
    recodeFilesTab->ui->pathEdit->setText(path);
    recodeFilesTab->ui->findButton->click();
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
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        ui->statusBar->showMessage(tr("Журнал: %1").arg(path));
    else
        ui->statusBar->showMessage(tr("Не удалось открыть журнал %1").arg(path));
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
