#pragma once

#include "text/recodebatch.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

// What a listed file looks like before a batch touches it: found by reading it, never by writing.
struct FilePreview
{
    QString path;
    bool readable = false;
    QString readError;  // why it could not be read
    qint64 size = -1;
    bool hasMark = false;  // begins with the UTF-8 byte-order mark
    // What the recode batch would do with the charsets chosen when it was read; `planned` false
    // when the tab plans nothing (the remove-BOM tab) or the file could not be read.
    bool planned = false;
    RecodePlan plan;
    QString rowSource;  // the source the plan was made with; empty: the content decided
    int planGeneration = 0;  // which choices of the batch the plan was made with
};

// What a tab's batch would do to one file's content, with the form's current choices taken when
// the planner was made. Runs on the preview thread: it must not touch a widget.
using PreviewPlanner = std::function<RecodePlan(const QByteArray &content, const QString &rowSource)>;

// How much of a file the preview reads to plan it: a file longer than this is planned on its
// beginning. Whole files of ordinary text fit, and reading 100,000 of them stays short.
constexpr qint64 kPreviewReadLimit = 1024 * 1024;

// Keeps the folder of the file read last open for the next file read with it.
class PreviewFolder;

// Reads one file and plans it; `planner` may be empty (only the size and the mark are read).
// Files read one after another with the same `folder` are found faster when they share a folder.
FilePreview previewFile(const QString &path, const QString &rowSource, const PreviewPlanner &planner,
                        PreviewFolder *folder = nullptr);

// The first lines of a file whose charset is unsure, read in one of the charsets it may be in.
struct CandidateReading
{
    QString charset;
    QString text;  // the first lines that hold more than ASCII, joined by " / "
};
// One reading per candidate charset, best first; empty when the file's charset is not in doubt
// (or the file can't be read). Reads the file's beginning only.
QVector<CandidateReading> candidateReadings(const QString &path);

// Reads listed files on threads of its own and hands their previews back in batches on the thread
// that owns it. Starting again drops the run in hand: its later results never arrive.
class FilePreviewWorker : public QObject
{
    Q_OBJECT

public:
    explicit FilePreviewWorker(QObject *parent = nullptr);
    ~FilePreviewWorker() override;  // waits for the reading thread to end

    // `rowSources` runs alongside `paths` (empty entries where the content decides).
    // The previews carry `planGeneration`, so that those of older choices can be told apart.
    void start(const QStringList &paths, const QStringList &rowSources, const PreviewPlanner &planner,
               int planGeneration);
    // Drops the run in hand; files already handed back stay known.
    void cancel();
    // How many threads read a long list (2 by default, at most the processors there are); each
    // file is read once whatever the count, and what is known of it doesn't depend on it.
    void setThreadCount(int threads) { m_threadCount = std::max(1, threads); }
    int threadCount() const { return m_threadCount; }
    // A list shorter than this is read by one thread: a second one would cost more than it saves.
    static constexpr int kParallelRows = 512;
    bool isRunning() const { return m_running; }
    // Waits for the reading threads to end (after cancel(), that is the file in hand of each).
    void waitForThreads();

signals:
    // Some more files of the run are known; `done` of `total` so far.
    void previewsReady(const QVector<FilePreview> &previews, int done, int total);
    // The run has read every file. Not sent for a cancelled run.
    void finished();

private:
    void deliver(int generation, const QVector<FilePreview> &previews);

    int m_generation = 0;
    bool m_running = false;
    int m_threadCount = 2;
    int m_done = 0;  // files of the run in hand handed back so far
    int m_total = 0;
    std::shared_ptr<std::atomic_bool> m_cancelled;
    QVector<QThread *> m_threads;
};

Q_DECLARE_METATYPE(QVector<FilePreview>)
