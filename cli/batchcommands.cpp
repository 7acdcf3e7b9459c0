#include "cli/batchcommands.h"

#include "cli/cliio.h"
#include "cli/clitexts.h"
#include "cli/progressline.h"
#include "cli/stopsignals.h"
#include "cli/velquincli.h"
#include "text/activitylog.h"
#include "text/appglobals.h"
#include "text/apppaths.h"
#include "text/batchlock.h"
#include "text/batchrun.h"
#include "text/batchsession.h"
#include "text/bombatch.h"
#include "text/specialfile.h"
#include "text/textfile.h"
#include "text/undo.h"

#include <QFile>
#include <QHash>

#include <memory>

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF", 3);

// The summary of a run, with the files given, done, unchanged and refused for %1 to %4.
struct BatchSummary
{
    const char *done;
    const char *dryRun;
};

const BatchSummary kRecodeSummary{
    "Файлов: %1; перекодировано: %2, без изменений: %3, отказано: %4",
    "Ничего не изменено (--dry-run). Файлов: %1; будет перекодировано: %2, без изменений: %3, будет отказано: %4"};
const BatchSummary kStripBomSummary{
    "Файлов: %1; BOM удалён: %2, без BOM: %3, отказано: %4",
    "Ничего не изменено (--dry-run). Файлов: %1; BOM будет удалён: %2, без BOM: %3, будет отказано: %4"};

// What the user sees of a run on a terminal or in a script: the progress line, a line per file
// that changed or was refused (with `everyFile`, a line per file), and a stop on Ctrl+C.
class RunReport
{
public:
    explicit RunReport(bool everyFile)
        : m_everyFile(everyFile)
        , m_stop((m_progress.enabled() ? QByteArray("\r\x1b[K") : QByteArray("\n")) +
                 (QStringLiteral("velquin-cli: ") + cliText("остановка после текущего файла…") + QLatin1Char('\n'))
                     .toLocal8Bit())
    {
    }

    bool stopRequested() const { return m_stop.requested() || m_outputFailed; }
    bool signalled() const { return m_stop.requested(); }
    int signalStatus() const { return m_stop.exitStatus(); }

    BatchObserver observer()
    {
        BatchObserver observer;
        observer.fileStarting = [this](const QString &path, int handled, int total) {
            m_progress.show(handled + 1, total, path);
        };
        observer.fileFinished = [this](const FileOutcome &outcome, int, int) { fileFinished(outcome); };
        observer.stopRequested = [this] { return stopRequested(); };
        return observer;
    }

    // Ends the run's output; the exit status, or -1 when the run's own outcome decides it.
    int finish(const QString &summary, const BatchTotals &totals)
    {
        m_progress.clear();
        if (!flushOutput() && !m_outputFailed) {
            m_outputError = lastSystemError();
            m_outputFailed = true;
        }
        if (m_outputFailed) {
            printError(cliText("не удалось записать %1: %2").arg(cliText("стандартный вывод"), m_outputError));
            return CliRefused;
        }
        printText(summary + QLatin1Char('\n'));
        if (totals.stopped) {
            printError(cliText("остановлено после %1 из %2 файлов; остальные %3 не тронуты")
                           .arg(totals.handled())
                           .arg(totals.total)
                           .arg(totals.total - totals.handled()));
            return signalled() ? signalStatus() : CliRefused;
        }
        return totals.refused > 0 ? CliRefused : CliSuccess;
    }

private:
    void fileFinished(const FileOutcome &outcome)
    {
        if (m_everyFile || outcome.kind == FileOutcome::Done) {
            m_progress.clear();
            if (!m_outputFailed &&
                !printLineOfMany(outcome.path + QLatin1String(": ") + outcome.change + QLatin1Char('\n'))) {
                m_outputError = lastSystemError();
                m_outputFailed = true;
            }
        } else if (outcome.kind == FileOutcome::Refused) {
            m_progress.clear();
            printError(outcome.path + QLatin1String(": ") + cliText("отказ: %1").arg(outcome.reason));
        }
    }

    bool m_everyFile;
    ProgressLine m_progress;
    const StopSignals m_stop;
    bool m_outputFailed = false;
    QString m_outputError;
};

// One command's batch over the files of its PATH arguments.
struct FileBatch
{
    std::function<FileOutcome(const QString &path)> job;
    const BatchSummary *summary = nullptr;
    bool dryRun = false;
    // A run that changes files: what its journal records, and how the job gets the journal.
    BatchJournalContents::Kind journalKind = BatchJournalContents::NoBatch;
    std::function<void(BatchRecorder *recorder)> useRecorder;
};

// The window's places for the log, the journal and the lock; the log is where writeLog() writes.
AppFileLocations sharedPlaces()
{
    const AppFileLocations places = appFileLocationsForApp();
    AppGlobals::instance()->logFilePath = places.logPath;
    return places;
}

// Runs the batch as batchcommands.h says: a run that changes files holds the window's batch
// session (the lock, so that one batch runs at a time; the journal, which records each change
// before it is made, so that undo can take it back; the activity log).
int runFileBatch(const QStringList &arguments, const BatchPathRules &rules, const FileBatch &batch)
{
    RunReport report(batch.dryRun);
    const QStringList paths = collectBatchPaths(arguments, rules, [&] { return report.stopRequested(); });
    if (report.signalled()) {
        printError(cliText("остановлено во время поиска файлов; ни один файл не изменён"));
        return report.signalStatus();
    }

    // With no file to change, the last batch's journal stays, so that it can still be undone.
    std::unique_ptr<BatchSession> session;
    if (!batch.dryRun && !paths.isEmpty()) {
        session = std::make_unique<BatchSession>(sharedPlaces());
        if (!session->start(batch.journalKind)) {
            printError(session->refusal());
            return CliRefused;
        }
        if (!session->journalWarning().isEmpty()) {
            printError(session->journalWarning());
            writeLog(session->journalWarning());
        }
        batch.useRecorder(session->recorder());
    }
    BatchObserver observer = report.observer();
    const auto show = observer.fileFinished;
    observer.fileFinished = [&](const FileOutcome &outcome, int handled, int total) {
        if (!batch.dryRun && !outcome.logLine.isEmpty())
            writeLog(outcome.logLine);
        show(outcome, handled, total);
    };
    const BatchTotals totals = runBatch(
        paths,
        [&](const QString &path) {
            FileOutcome outcome = batch.job(path);
            if (outcome.path.isEmpty())
                outcome.path = path;
            return outcome;
        },
        observer);
    return report.finish(cliText(batch.dryRun ? batch.summary->dryRun : batch.summary->done)
                             .arg(totals.total)
                             .arg(totals.done)
                             .arg(totals.unchanged)
                             .arg(totals.refused),
                         totals);
}

FileOutcome refusedOutcome(const QString &path, const QString &reason, const QString &change)
{
    FileOutcome outcome;
    outcome.kind = FileOutcome::Refused;
    outcome.path = path;
    outcome.reason = reason;
    outcome.change = change;
    return outcome;
}

// What a recode would do to one file, for --dry-run; one file met under a second path is
// planned once, as the batch converts it once.
class RecodePlanner
{
public:
    explicit RecodePlanner(const RecodeOptions &options)
        : m_batch(options)
    {
    }

    FileOutcome plan(const QString &path)
    {
        const FileContentReadResult read = readFileContent(path);
        if (!read.ok)
            return refusedOutcome(path, read.errorString, cliText("не удалось прочитать: %1").arg(read.errorString));
        FileOutcome outcome;
        outcome.path = path;
        const QString seenAs = m_seen.value(read.identity);
        if (!read.identity.isEmpty() && !seenAs.isEmpty()) {
            outcome.kind = FileOutcome::Unchanged;
            outcome.change = cliText("тот же файл, что и %1").arg(seenAs);
            return outcome;
        }
        if (!read.identity.isEmpty())
            m_seen.insert(read.identity, path);
        const RecodePlan plan = m_batch.plan(read.bytes);
        outcome.kind = plan.action == RecodePlan::Recode ? FileOutcome::Done
            : plan.action == RecodePlan::Unchanged       ? FileOutcome::Unchanged
                                                         : FileOutcome::Refused;
        outcome.reason = plan.reason;
        outcome.change = plan.actionText;
        return outcome;
    }

private:
    RecodeBatch m_batch;
    QHash<QByteArray, QString> m_seen;
};

// What removing the mark would do to one file, for --dry-run.
FileOutcome planMarkRemoval(const QString &path)
{
    if (isSpecialFile(path))
        return refusedOutcome(path, specialFileError(), specialFileError());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refusedOutcome(path, file.errorString(), cliText("не удалось прочитать: %1").arg(file.errorString()));
    FileOutcome outcome;
    outcome.path = path;
    if (file.read(kUtf8Mark.size()) == kUtf8Mark) {
        outcome.kind = FileOutcome::Done;
        outcome.change = cliText("BOM будет удалён");
    } else {
        outcome.kind = FileOutcome::Unchanged;
        outcome.change = cliText("без BOM — не изменится");
    }
    return outcome;
}

}  // namespace

int runRecodeBatch(const RecodeOptions &options, const QStringList &paths, const BatchPathRules &rules, bool dryRun)
{
    FileBatch batch;
    batch.summary = &kRecodeSummary;
    batch.dryRun = dryRun;
    if (dryRun) {
        RecodePlanner planner(options);
        batch.job = [&](const QString &path) { return planner.plan(path); };
        return runFileBatch(paths, rules, batch);
    }
    RecodeBatch recode(options);
    batch.job = [&](const QString &path) { return recode.recodeFile(path); };
    batch.journalKind = BatchJournalContents::Recode;
    batch.useRecorder = [&](BatchRecorder *recorder) { recode.setRecorder(recorder); };
    return runFileBatch(paths, rules, batch);
}

int runStripBomBatch(const QStringList &paths, const BatchPathRules &rules, bool dryRun)
{
    FileBatch batch;
    batch.summary = &kStripBomSummary;
    batch.dryRun = dryRun;
    if (dryRun) {
        batch.job = planMarkRemoval;
        return runFileBatch(paths, rules, batch);
    }
    BomBatch removal;
    batch.job = [&](const QString &path) { return removal.removeMark(path); };
    batch.journalKind = BatchJournalContents::RemoveMark;
    batch.useRecorder = [&](BatchRecorder *recorder) { removal.setRecorder(recorder); };
    return runFileBatch(paths, rules, batch);
}

int runUndoBatch()
{
    RunReport report(false);
    const AppFileLocations places = sharedPlaces();
    BatchLock lock(places.lockPath);
    if (!lock.tryAcquire()) {
        printError(lock.refusal());
        return CliRefused;
    }
    ActivityLogBatch log;
    const UndoReport undone = undoLastBatch(places, report.observer());
    if (undone.nothingToUndo) {
        printError(undone.summary);
        return CliRefused;
    }
    return report.finish(undone.summary, undone.totals);
}
