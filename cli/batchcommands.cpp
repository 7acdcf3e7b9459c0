#include "cli/batchcommands.h"

#include "cli/cliio.h"
#include "cli/clitexts.h"
#include "cli/progressline.h"
#include "cli/stopsignals.h"
#include "cli/velquincli.h"
#include "text/batchrun.h"
#include "text/bombatch.h"
#include "text/specialfile.h"
#include "text/textfile.h"

#include <QFile>
#include <QHash>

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

// Runs `job` over the files of `arguments` and reports as batchcommands.h says.
int runFileBatch(const QStringList &arguments, const BatchPathRules &rules,
                 const std::function<FileOutcome(const QString &path)> &job, bool dryRun, const BatchSummary &summary)
{
    ProgressLine progress;
    const StopSignals stop(
        (progress.enabled() ? QByteArray("\r\x1b[K") : QByteArray("\n")) +
        (QStringLiteral("velquin-cli: ") + cliText("остановка после текущего файла…") + QLatin1Char('\n'))
            .toLocal8Bit());
    bool outputFailed = false;
    auto stopRequested = [&] { return stop.requested() || outputFailed; };

    const QStringList paths = collectBatchPaths(arguments, rules, stopRequested);
    if (stop.requested()) {
        printError(cliText("остановлено во время поиска файлов; ни один файл не изменён"));
        return stop.exitStatus();
    }

    BatchObserver observer;
    observer.fileStarting = [&](const QString &path, int handled, int total) {
        progress.show(handled + 1, total, path);
    };
    observer.fileFinished = [&](const FileOutcome &outcome, int, int) {
        if (dryRun || outcome.kind == FileOutcome::Done) {
            progress.clear();
            if (!printText(outcome.path + QLatin1String(": ") + outcome.change + QLatin1Char('\n')))
                outputFailed = true;
        } else if (outcome.kind == FileOutcome::Refused) {
            progress.clear();
            printError(outcome.path + QLatin1String(": ") + cliText("отказ: %1").arg(outcome.reason));
        }
    };
    observer.stopRequested = stopRequested;
    const BatchTotals totals = runBatch(
        paths,
        [&](const QString &path) {
            FileOutcome outcome = job(path);
            if (outcome.path.isEmpty())
                outcome.path = path;
            return outcome;
        },
        observer);
    progress.clear();

    if (outputFailed) {
        printError(cliText("не удалось записать %1: %2").arg(cliText("стандартный вывод"), lastSystemError()));
        return CliRefused;
    }
    printText(cliText(dryRun ? summary.dryRun : summary.done)
                  .arg(totals.total)
                  .arg(totals.done)
                  .arg(totals.unchanged)
                  .arg(totals.refused) +
              QLatin1Char('\n'));
    if (totals.stopped) {
        printError(cliText("остановлено после %1 из %2 файлов; остальные %3 не тронуты")
                       .arg(totals.handled())
                       .arg(totals.total)
                       .arg(totals.total - totals.handled()));
        return stop.requested() ? stop.exitStatus() : CliRefused;
    }
    return totals.refused > 0 ? CliRefused : CliSuccess;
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
    if (dryRun) {
        RecodePlanner planner(options);
        return runFileBatch(
            paths, rules, [&](const QString &path) { return planner.plan(path); }, true, kRecodeSummary);
    }
    RecodeBatch batch(options);
    return runFileBatch(
        paths, rules, [&](const QString &path) { return batch.recodeFile(path); }, false, kRecodeSummary);
}

int runStripBomBatch(const QStringList &paths, const BatchPathRules &rules, bool dryRun)
{
    if (dryRun)
        return runFileBatch(paths, rules, planMarkRemoval, true, kStripBomSummary);
    BomBatch batch;
    return runFileBatch(
        paths, rules, [&](const QString &path) { return batch.removeMark(path); }, false, kStripBomSummary);
}
