#pragma once

#include "widgets/filelisttab.h"

#include <QHash>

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
    // What one batch run needs for every file, read from the form once.
    struct RecodeJob
    {
        QString fromCharset;
        QString toCharset;
        bool withBackup = false;
        QString extension;
        bool useLookAlikes = false;
        // Files met so far, by identity: the path they were met under and how that went, so
        // that one file listed under two paths is converted once.
        struct Seen
        {
            QString path;
            bool done = false;
        };
        QHash<QByteArray, Seen> seen;
    };

    QString doubleClickCharset() const override;
    BatchFileOutcome recodeListedFile(const QString &path, bool showProgress, RecodeJob &job);
    // Copies the file to its backup name, replacing an older copy; the reason when that failed.
    QString makeBackup(const QString &path, const QString &extension);
};
