#pragma once

#include "text/recodebatch.h"
#include "widgets/filelisttab.h"

struct FileTimes;

namespace Ui {
class RecpdeFilesTab;
}

// Recodes every listed file in place from one charset to another, optionally keeping a backup
// copy under an extra extension, and gives each rewritten file back its times. The form holds
// the choices; the batch itself (text/recodebatch.h) does the work on each file.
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

    // The first entry of the source charset combo: each file's charset is detected from its bytes.
    static QString autoSourceText();

    Ui::RecpdeFilesTab *ui;

private slots:
    void on_recodeButton_clicked();

private:
    QString doubleClickCharset(const QString &path) const override;
    // The batch's choices as the form shows them.
    RecodeOptions recodeOptions() const;
};
