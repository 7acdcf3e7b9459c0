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

    // The first entry of the source charset combo: each file's charset is detected from its bytes.
    static QString autoSourceText();

    Ui::RecpdeFilesTab *ui;

private slots:
    void on_recodeButton_clicked();

private:
    // What one batch run needs for every file, read from the form once.
    struct RecodeJob
    {
        QString fromCharset;
        bool detectSource = false;  // the source is detected for each file; fromCharset is empty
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

    // The charset a file's content is read in, or why it can't be recoded.
    struct SourceChoice
    {
        QString charset;  // the decoder's name; empty when refused
        QString refusal;  // why the file is refused, as a user text
        bool detected = false;  // found from the bytes, not chosen by the user
        bool asciiOnly = false;  // reads the same in every charset of the catalogue
        bool alreadyInTarget = false;  // in the target charset already; nothing to write
    };

    QString doubleClickCharset(const QString &path) const override;
    SourceChoice chooseSource(const QByteArray &content, const RecodeJob &job) const;
    BatchFileOutcome recodeListedFile(const QString &path, bool showProgress, RecodeJob &job);
    // Copies the file to its backup name, replacing an older copy; the reason when that failed.
    QString makeBackup(const QString &path, const QString &extension);
};
