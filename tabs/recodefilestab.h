#pragma once

#include "widgets/filelisttab.h"

#include <QHash>

struct CharsetDetection;
struct FileTimes;
struct FileContentReadResult;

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
        // A fixed source is applied even to a file whose content looks like another charset.
        bool forceSource = false;
        // A charset declaration in a file that the recoding would make false is rewritten too.
        bool fixDeclaration = false;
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
        // The declaration the detected charset was taken from, when the text was too short to tell.
        QString declaredBy;
        // What the content looked like when the user's source was forced over it ("похож на koi8-r").
        QString forcedOver;
    };

    // How a file's content contradicts the source the user chose: what it looks like instead and
    // why recoding it would damage it; both empty when nothing contradicts it.
    struct Contradiction
    {
        QString looksLike;
        QString refusal;
    };

    QString doubleClickCharset(const QString &path) const override;
    PreviewPlanner previewPlanner() const override;
    QString startButtonText(int files) const override;
    SourceChoice chooseSource(const QByteArray &content, const RecodeJob &job) const;
    Contradiction contradictionOfFixedSource(const QByteArray &content, const QString &source) const;
    // Why a file whose content the detector reads as it does can't be recoded with a detected
    // source; empty when it can.
    QString refusalOfDetection(const QByteArray &content, const CharsetDetection &detection) const;
    BatchFileOutcome recodeListedFile(const QString &path, bool showProgress, RecodeJob &job);
    // Rewrites the file with `content` once it is sure that it may: the backup, when one is
    // asked for, takes its name only after the rewrite has succeeded. The reason when it failed;
    // the file then keeps its bytes and an older backup stays as it was.
    QString rewriteWithBackup(const QString &path, const FileContentReadResult &file, const QByteArray &content,
                              const RecodeJob &job, bool showProgress);
};
