#pragma once

#include "widgets/filelisttab.h"

struct FileTimes;

namespace Ui {
class RecpdeFilesTab;
}

// Recodes every listed file in place from one charset to another, optionally keeping a backup
// copy under an extra extension, and gives each rewritten file back its times.
class RecodeFilesTab : public FileListTab
{
    Q_OBJECT

public:
    explicit RecodeFilesTab(QWidget *parent = nullptr);
    ~RecodeFilesTab() override;

    void loadSettings(SettingsFile *settings);
    void saveSettings(SettingsFile *settings);

    // Gives a rewritten file back the times it had before it was read.
    static void setFileTimes(const QString &path, const FileTimes &times);

    Ui::RecpdeFilesTab *ui;

private slots:
    void on_recodeButton_clicked();

private:
    QString doubleClickCharset() const override;
    // Copies the file to its backup name, replacing an older copy; false when that failed.
    bool makeBackup(const QString &path, const QString &extension);
};
