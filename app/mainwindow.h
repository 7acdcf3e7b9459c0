#pragma once

#include "app/settingable.h"

#include <QMainWindow>

namespace Ui {
class MainWindow;
}

class AboutTab;
class QLabel;
class QProgressBar;
class RecodeFilesTab;
class RecodeTextTab;
class RemoveBomTab;

class MainWindow : public QMainWindow, public Settingable
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    // Keeps its settings in the INI file `settingsPath` instead of the program's own.
    explicit MainWindow(const QString &settingsPath, QWidget *parent = nullptr);
    ~MainWindow() override;

    void loadSettings(SettingsFile *settings);
    void saveSettings(SettingsFile *settings);

    // A path from the command line: a folder is searched in the recode-files tab, anything else
    // is opened in the recode-text tab in the charset detected for it (windows-1251 when unsure).
    void openPath(const QString &path);
    // Paths from the command line. One path opens as openPath does; several are all listed in the
    // recode-files tab, as if dropped there (folders searched with the tab's mask), and the first
    // file among them also opens in the recode-text tab.
    void openPaths(const QStringList &paths);
    // Puts every file of the last batch on files (recode, remove-BOM or renames, from the window
    // or velquin-cli) back as it was, after the user agrees.
    void undoLastFileOperation();

    Ui::MainWindow *ui;
    RecodeTextTab *recodeTextTab;
    RecodeFilesTab *recodeFilesTab;
    RemoveBomTab *removeBomTab;
    AboutTab *aboutTab;
    SettingsFile *settingsFile;
    QLabel *statusText;  // shows the status bar's message in full
    QProgressBar *progressBar;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shrinks the form's start size to what the screen has room for.
    void fitToScreen();

private slots:
    void setStatus(const QString &status);
    // Opens a file in the recode-text tab; an empty charset lets the tab detect it.
    void recodeFile(const QString &path, const QString &charset);
    void showProgress(int done, int total);
    void on_actionFileOpenLog_triggered();
    void on_actionFileExit_triggered();
    void on_actionUndoFileOperation_triggered() { undoLastFileOperation(); }
    void on_actionSettingsSaveState_triggered();
};
