#pragma once

#include "text/batchoutcome.h"
#include "text/charsetcatalogue.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

struct FileContentReadResult;

class BatchRecorder;
struct CharsetDetection;
struct FileTimes;

// What one recode batch does to every file, chosen once before it starts.
struct RecodeOptions
{
    QString fromCharset = CharsetCatalogue::autoKey();  // a catalogue charset, or autoKey()
    QString toCharset = QStringLiteral("utf-8");  // a catalogue target
    bool withBackup = false;
    QString backupExtension;
    bool useLookAlikes = false;
    // A fixed source is applied even to a file whose content looks like another charset.
    bool forceSource = false;
    // A charset declaration in a file that the recoding would make false is rewritten too.
    bool fixDeclaration = false;

    bool detectsSource() const { return fromCharset == CharsetCatalogue::autoKey(); }
};

// What a recode would do to one file, found without writing anything.
struct RecodePlan
{
    enum Action { Recode, Unchanged, Refuse };
    Action action = Refuse;
    // What the content is: «windows-1251», «неясно: koi8-r или windows-1251», «двоичный», «ASCII».
    QString detected;
    QString source;  // the charset the file would be read in; empty when refused
    bool sourceChosen = false;  // the user chose `source` (for the whole batch or for this file)
    // «перекодируется из koi8-r», «уже в utf-8 — не изменится», «будет отказано: …»
    QString actionText;
    QString reason;  // a refusal's reason
    // What the content looked like when a fixed source was forced over it («похож на koi8-r»).
    QString forcedOver;
};

// One batch of recoding files in place: every check that can refuse a file comes before its
// backup and its rewrite, a file reached under a second name is converted once, and each file
// gets an outcome record with its log line. Shows nothing and asks nothing.
class RecodeBatch
{
public:
    explicit RecodeBatch(const RecodeOptions &options);

    // Where the batch records each rewrite before making it; none by default.
    void setRecorder(BatchRecorder *recorder) { m_recorder = recorder; }
    // Where the batch says what it is doing within a file (making a backup, a backup that
    // failed). `progressOnly` texts only say how far it got; the others tell of a failure.
    using StatusSink = std::function<void(const QString &text, bool progressOnly)>;
    void setStatusSink(const StatusSink &sink) { m_status = sink; }

    // Recodes one file in place. `rowSource`, when not empty, is the source the user chose for
    // this file alone; it counts as a fixed source.
    FileOutcome recodeFile(const QString &path, const QString &rowSource = QString());

    // What recodeFile would do with this content, without writing anything.
    RecodePlan plan(const QByteArray &content, const QString &rowSource = QString()) const;

    const RecodeOptions &options() const { return m_options; }

    // Files bigger than this are checked and recoded piece by piece, in bounded memory; smaller
    // ones are read whole.
    static constexpr qint64 kWholeFileBytes = 64LL * 1024 * 1024;
    // The size up to which files are read whole, and the size of the pieces of bigger ones.
    void setPieceSizes(qint64 wholeFileBytes, qint64 pieceBytes)
    {
        m_wholeFileBytes = wholeFileBytes;
        m_pieceBytes = pieceBytes;
    }

private:
    struct SourceChoice;
    SourceChoice chooseSource(const QByteArray &content, const QString &rowSource) const;
    QString rewriteWithBackup(const QString &path, const FileContentReadResult &file, const QByteArray &content);
    void say(const QString &text, bool progressOnly) const;
    FileOutcome refused(const QString &path, const QString &reason) const;
    FileOutcome recodeBigFile(const QString &path, const QString &rowSource);
    // The source of a big file, checked piece by piece as the whole content is checked.
    SourceChoice chooseSourceInPieces(const QString &path, const QString &rowSource, QString *readError) const;

    struct Seen
    {
        QString path;
        bool done = false;
    };
    RecodeOptions m_options;
    BatchRecorder *m_recorder = nullptr;
    StatusSink m_status;
    qint64 m_wholeFileBytes = kWholeFileBytes;
    qint64 m_pieceBytes = 4 * 1024 * 1024;
    // Files met so far, by identity, so that one file listed under two paths is converted once.
    QHash<QByteArray, Seen> m_seen;
    // The reason given for the last file that couldn't be read, for the system's error text it
    // holds: the files of a folder that is gone all fail alike, and share one text.
    QString m_readError;
    QString m_readRefusal;
    // The log line of a refused file, translated once: a batch of failing files writes one each.
    QString m_refusedLine;
};
