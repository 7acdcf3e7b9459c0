// Times the program's own code paths on generated data and prints one line per figure:
// "name value unit". Each figure is the median of several runs.
//
//   velquin-bench [--runs N] [--dir DIR] [--mib N] [--only big,batch,autobatch,bom,search,list,failing,stream]
//
// search times the walk of 100,000 small files with a mask until the list is filled and laid out,
// the background reading of the 66,667 files it lists included; search.walk_seconds and
// search.preview_seconds are its two parts. list.preview_seconds is the reading of all 100,000
// after a drop of their folder.
// autobatch is batch with the source charset detected for each file. stream recodes one file of
// --mib MiB (200 by default) in place with the engine's piece-by-piece recode, without the tab;
// with --dir it takes DIR/stream.txt as it is (written by --generate), else it writes one.
//   velquin-bench --generate big|batch|bom|search DIR   (writes the data only, for the peers)
//   velquin-bench --generate stream DIR MIB

#include "benchdata.h"

#include "app/mainwindow.h"
#include "app/startup.h"
#include "tabs/recodefilestab.h"
#include "tabs/removebomtab.h"
#include "text/appglobals.h"
#include "text/filerecode.h"
#include "text/filetimes.h"
#include "ui_recodefilestab.h"
#include "ui_removebomtab.h"
#include "widgets/dialogs.h"
#include "widgets/filelistmodel.h"
#include "widgets/mylistview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr qint64 kBigBytes = 200LL * 1024 * 1024;
constexpr int kSmallFileBytes = 4000;

using Figures = std::map<QString, double>;

void print(const QString &name, double value, const char *unit)
{
    std::printf("%s %.3f %s\n", qPrintable(name), value, unit);
    std::fflush(stdout);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Peak resident memory since the last reset, in MiB (Linux; 0 elsewhere).
void resetPeakMemory()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

double peakMemoryMiB()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The processor time of the whole process so far, user and system, in seconds: on a shared
// machine it depends less on the other programs than the time on the clock.
double processCpuSeconds()
{
    timespec now{};
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0)
        return 0;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Closes a summary box as soon as it is asked for and notes when that was, so the time measured
// is the loop's, not the reader's.
class BoxCloser : public DialogAnswerer
{
public:
    void start(const QElapsedTimer &clock)
    {
        m_clock = clock;
        m_shownAt = -1;
        Dialogs::setAnswerer(this);
    }
    qint64 stop()
    {
        Dialogs::setAnswerer(nullptr);
        return m_shownAt;
    }
    DialogAnswer answer(const DialogRequest &) override
    {
        if (m_shownAt < 0)
            m_shownAt = m_clock.nsecsElapsed();
        DialogAnswer closed;
        closed.accepted = true;
        return closed;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_shownAt = -1;
};

// A batch tab whose files all fail at once with a reason: what a failing batch costs the list
// itself, apart from reading the files and writing the log.
class ListOnlyTab : public FileListTab
{
public:
    ListOnlyTab()
    {
        PanelWidgets panel;
        panel.pathEdit = new QLineEdit(this);
        panel.maskEdit = new QLineEdit(this);
        panel.findButton = new QPushButton(this);
        panel.stopButton = new QPushButton(this);
        panel.searchHiddenCheckbox = new QCheckBox(this);
        panel.clearListButton = new QPushButton(this);
        panel.filesList = new MyListView(this);
        panel.fields = {FileListModel::SizeField, FileListModel::CharsetField, FileListModel::ActionField,
                        FileListModel::OutcomeField};
        setUpPanel(panel);
    }

    BatchSummary failAll()
    {
        return processListedFiles([](const QString &, bool) {
            BatchFileOutcome outcome;
            outcome.failure = QStringLiteral("не удалось прочитать файл: Нет такого файла или каталога");
            return outcome;
        });
    }

protected:
    QString doubleClickCharset(const QString &) const override { return QString(); }
};

class Bench
{
public:
    Bench(const QString &dir, int runs)
        : m_dir(dir)
        , m_runs(runs)
    {
        AppGlobals::instance()->logFilePath = m_dir + QStringLiteral("/bench.log");
        m_window.show();
        QApplication::processEvents();
    }

    void big();
    void batch() { recodeTree(QStringLiteral("windows-1251"), QStringLiteral("batch")); }
    void autobatch() { recodeTree(RecodeFilesTab::autoSourceText(), QStringLiteral("autobatch")); }
    void bom();
    void search();
    void stream();
    qint64 m_streamBytes = kBigBytes;
    void list();
    // The failing batch of list alone, to profile it.
    void failing()
    {
        const QStringList rows = missingRows();
        repeat([]() {},
               [&]() { return Figures{{QStringLiteral("list.failing_batch_seconds"), failingBatchSeconds(rows)}}; },
               {{QStringLiteral("list.failing_batch_seconds"), "s"}});
    }

private:
    // 100,000 files in a folder that doesn't exist.
    QStringList missingRows() const
    {
        QStringList rows;
        for (int i = 0; i < 100000; ++i)
            rows.append(QStringLiteral("%1/missing/%2.txt").arg(m_dir).arg(i, 6, 10, QLatin1Char('0')));
        return rows;
    }
    // A batch over listed files that all fail: a stat, a reason and a log line each.
    double failingBatchSeconds(const QStringList &rows)
    {
        recodeTab()->filesModel->setStringList(rows);
        return secondsOf([&]() { recodeTab()->ui->recodeButton->click(); });
    }
    RecodeFilesTab *recodeTab() { return m_window.recodeFilesTab; }
    // Finds and recodes 10,000 windows-1251 files of 4 KB to utf-8, from the source `from`.
    void recodeTree(const QString &from, const QString &name);
    RemoveBomTab *bomTab() { return m_window.removeBomTab; }

    // Runs `body` m_runs times after `prepare`, and prints the medians of what it reports.
    void repeat(const std::function<void()> &prepare, const std::function<Figures()> &body,
                const std::map<QString, const char *> &units)
    {
        std::map<QString, std::vector<double>> samples;
        for (int run = 0; run < m_runs; ++run) {
            prepare();
            for (const auto &figure : body())
                samples[figure.first].push_back(figure.second);
        }
        for (const auto &figure : samples)
            print(figure.first, median(figure.second), units.at(figure.first));
    }

    double secondsOf(const std::function<void()> &action)
    {
        QElapsedTimer clock;
        clock.start();
        m_boxCloser.start(clock);
        action();
        const qint64 shown = m_boxCloser.stop();
        return double(shown >= 0 ? shown : clock.nsecsElapsed()) / 1e9;
    }

    void setCharsets(const QString &from, const QString &to)
    {
        recodeTab()->ui->fromCharsetCombo->setCurrentText(from);
        recodeTab()->ui->saveCharsetCombo->setCurrentText(to);
        recodeTab()->ui->saveOriginalCheckbox->setChecked(false);
    }

    QString m_dir;
    int m_runs;
    MainWindow m_window;
    BoxCloser m_boxCloser;
};

void Bench::big()
{
    const QString path = m_dir + QStringLiteral("/big.txt");
    setCharsets(QStringLiteral("windows-1251"), QStringLiteral("utf-8"));
    repeat([&]() { makeBigFile(path, kBigBytes); },
           [&]() {
               recodeTab()->filesModel->setStringList({path});
               resetPeakMemory();
               const double seconds = secondsOf([&]() { recodeTab()->ui->recodeButton->click(); });
               return Figures{{QStringLiteral("big.seconds"), seconds},
                              {QStringLiteral("big.mib_per_s"), kBigBytes / 1048576.0 / seconds},
                              {QStringLiteral("big.peak_mib"), peakMemoryMiB()}};
           },
           {{QStringLiteral("big.seconds"), "s"},
            {QStringLiteral("big.mib_per_s"), "MiB/s"},
            {QStringLiteral("big.peak_mib"), "MiB"}});
}

void Bench::stream()
{
    const QString path = m_dir + QStringLiteral("/stream.txt");
    repeat(
        [&]() {
            if (QFileInfo(path).size() == 0 || m_runs > 1)
                makeBigFile(path, m_streamBytes);
        },
        [&]() {
            const qint64 bytes = QFileInfo(path).size();
            resetPeakMemory();
            FileRecodeResult result;
            const double seconds = secondsOf([&]() {
                result = recodeFileInPlace(path, QStringLiteral("windows-1251"), QStringLiteral("utf-8"), false);
            });
            if (result.outcome != FileRecodeResult::Changed)
                std::fprintf(stderr, "stream: %s\n", qPrintable(result.reason));
            return Figures{{QStringLiteral("stream.seconds"), seconds},
                           {QStringLiteral("stream.mib_per_s"), bytes / 1048576.0 / seconds},
                           {QStringLiteral("stream.file_mib"), bytes / 1048576.0},
                           {QStringLiteral("stream.peak_mib"), peakMemoryMiB()}};
        },
        {{QStringLiteral("stream.seconds"), "s"},
         {QStringLiteral("stream.mib_per_s"), "MiB/s"},
         {QStringLiteral("stream.file_mib"), "MiB"},
         {QStringLiteral("stream.peak_mib"), "MiB"}});
}

// Waits until the tab has read and planned every listed file in the background, as a user sees
// the list filled in before pressing the button; the seconds it took.
double waitForPreview(FileListTab *tab)
{
    QElapsedTimer clock;
    clock.start();
    {
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &wait, [&]() {
            if (!tab->previewRunning())
                wait.quit();
        });
        poll.start(2);
        if (tab->previewRunning())
            wait.exec();
    }
    return clock.nsecsElapsed() / 1e9;
}

void Bench::recodeTree(const QString &from, const QString &name)
{
    const QString root = m_dir + QStringLiteral("/") + name;
    setCharsets(from, QStringLiteral("utf-8"));
    const QString search = name + QStringLiteral(".search_seconds");
    const QString recode = name + QStringLiteral(".recode_seconds");
    const QString preview = name + QStringLiteral(".preview_seconds");
    repeat(
        [&]() {
            QDir(root).removeRecursively();
            makeTree(root, 10000, 100, kSmallFileBytes, false, false);
        },
        [&]() {
            recodeTab()->ui->pathEdit->setText(root);
            recodeTab()->ui->maskEdit->setText(QStringLiteral("*.txt"));
            const double find = secondsOf([&]() { recodeTab()->ui->findButton->click(); });
            // The list's reading of the files is timed on its own: the batch's figure is its own work.
            const double read = waitForPreview(recodeTab());
            const double seconds = secondsOf([&]() { recodeTab()->ui->recodeButton->click(); });
            // A file left listed was refused: the figure would time less work than the peer's.
            if (recodeTab()->filesModel->rowCount() != 0)
                std::fprintf(stderr, "%s: %d files not recoded\n", qPrintable(name),
                             recodeTab()->filesModel->rowCount());
            return Figures{{search, find}, {preview, read}, {recode, seconds}};
        },
        {{search, "s"}, {preview, "s"}, {recode, "s"}});
}

void Bench::bom()
{
    const QString root = m_dir + QStringLiteral("/bom");
    repeat(
        [&]() {
            QDir(root).removeRecursively();
            makeTree(root, 10000, 100, kSmallFileBytes, true, false);
        },
        [&]() {
            bomTab()->ui->pathEdit->setText(root);
            bomTab()->ui->maskEdit->setText(QStringLiteral("*.txt"));
            const double find = secondsOf([&]() { bomTab()->ui->findButton->click(); });
            const double read = waitForPreview(bomTab());
            const double strip = secondsOf([&]() { bomTab()->ui->removeBomButton->click(); });
            return Figures{{QStringLiteral("bom.search_seconds"), find},
                           {QStringLiteral("bom.preview_seconds"), read},
                           {QStringLiteral("bom.strip_seconds"), strip}};
        },
        {{QStringLiteral("bom.search_seconds"), "s"},
         {QStringLiteral("bom.preview_seconds"), "s"},
         {QStringLiteral("bom.strip_seconds"), "s"}});
}

void Bench::search()
{
    const QString root = m_dir + QStringLiteral("/search");
    if (!QFileInfo::exists(root))
        makeTree(root, 100000, 1000, 16, false, true);
    // The search counts until the list is filled and shown: the click, then any work the tab
    // goes on with after it (it reports that through its progress signals), then the events
    // that lay out and draw the list.
    bool busy = false;
    QObject::connect(recodeTab(), &FileListTab::progressChanged, [&](int, int) { busy = true; });
    QObject::connect(recodeTab(), &FileListTab::progressEnded, [&]() { busy = false; });
    MyListView *view = recodeTab()->ui->filesList;
    repeat([&]() { recodeTab()->filesModel->setStringList(QStringList()); },
           [&]() {
               recodeTab()->ui->pathEdit->setText(root);
               recodeTab()->ui->maskEdit->setText(QStringLiteral("*.txt"));
               const double cpuAtStart = processCpuSeconds();
               // The click returns with the list filled; the files matched are read and planned
               // after it, in the background, which is the preview of 100,000 small files.
               QElapsedTimer walkClock;
               double walk = 0;
               double preview = 0;
               const double seconds = secondsOf([&]() {
                   walkClock.start();
                   recodeTab()->ui->findButton->click();
                   walk = walkClock.nsecsElapsed() / 1e9;
                   // Waits in an event loop as the window does: processEvents() with a time limit
                   // never sleeps, and its spinning would take a processor from the reading.
                   if (busy) {
                       QEventLoop wait;
                       QObject::connect(recodeTab(), &FileListTab::progressEnded, &wait, &QEventLoop::quit);
                       QTimer::singleShot(600000, &wait, &QEventLoop::quit);
                       wait.exec();
                   }
                   preview = walkClock.nsecsElapsed() / 1e9 - walk;
                   QCoreApplication::processEvents();
                   QCoreApplication::processEvents();
               });
               // Drawn: the first row is where the list starts.
               if (recodeTab()->filesModel->rowCount() > 0 && view->indexAt(QPoint(2, 2)).row() != 0)
                   std::fprintf(stderr, "search: the list was not laid out\n");
               const double cpu = processCpuSeconds() - cpuAtStart;
               return Figures{{QStringLiteral("search.seconds"), seconds},
                              {QStringLiteral("search.walk_seconds"), walk},
                              {QStringLiteral("search.preview_seconds"), preview},
                              {QStringLiteral("search.cpu_seconds"), cpu},
                              {QStringLiteral("search.found"), double(recodeTab()->filesModel->rowCount())}};
           },
           {{QStringLiteral("search.seconds"), "s"},
            {QStringLiteral("search.walk_seconds"), "s"},
            {QStringLiteral("search.preview_seconds"), "s"},
            {QStringLiteral("search.cpu_seconds"), "s"},
            {QStringLiteral("search.found"), "files"}});
}

void Bench::list()
{
    const QString root = m_dir + QStringLiteral("/search");
    if (!QFileInfo::exists(root))
        makeTree(root, 100000, 1000, 16, false, true);
    const QStringList rows = missingRows();
    MyListView *view = recodeTab()->ui->filesList;
    repeat([]() {},
           [&]() {
               Figures figures;
               // Delete with every other row selected.
               recodeTab()->filesModel->setStringList(rows);
               QItemSelection selection;
               for (int row = 0; row < rows.size(); row += 2)
                   selection.append(QItemSelectionRange(recodeTab()->filesModel->index(row)));
               view->selectionModel()->select(selection, QItemSelectionModel::Select);
               QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
               figures[QStringLiteral("list.delete_seconds")] =
                   secondsOf([&]() { QCoreApplication::sendEvent(view, &key); });

               // A drop of a folder of 100,000 files onto an empty list, whose files are not known yet.
               recodeTab()->ui->clearListButton->click();
               recodeTab()->ui->maskEdit->setText(QStringLiteral("*"));
               QMimeData data;
               data.setUrls({QUrl::fromLocalFile(root)});
               // The toolkit hands a drop only to the widget that accepted the drag's entry.
               QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
               QCoreApplication::sendEvent(view->viewport(), &enter);
               QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
               figures[QStringLiteral("list.drop_seconds")] =
                   secondsOf([&]() { QCoreApplication::sendEvent(view->viewport(), &drop); });
               figures[QStringLiteral("list.dropped")] = recodeTab()->filesModel->rowCount();
               // The dropped files read and planned in the background, until the last row is known.
               figures[QStringLiteral("list.preview_seconds")] = secondsOf([&]() {
                   QEventLoop wait;
                   QTimer poll;
                   QObject::connect(&poll, &QTimer::timeout, &wait, [&]() {
                       if (!recodeTab()->previewRunning())
                           wait.quit();
                   });
                   poll.start(5);
                   if (recodeTab()->previewRunning())
                       wait.exec();
               });
               // A click on a column's header: the dropped rows by their charset, then by name back.
               figures[QStringLiteral("list.sort_seconds")] = secondsOf([&]() {
                   view->sortByColumn(recodeTab()->listModel()->columnOf(FileListModel::CharsetField),
                                      Qt::AscendingOrder);
               });
               view->sortByColumn(0, Qt::AscendingOrder);

               // The list's share of it: rows that fail without a file being read or a line logged.
               {
                   ListOnlyTab listOnly;
                   listOnly.show();
                   listOnly.filesModel->setStringList(rows);
                   figures[QStringLiteral("list.failing_rows_seconds")] = secondsOf([&]() { listOnly.failAll(); });
               }
               figures[QStringLiteral("list.failing_batch_seconds")] = failingBatchSeconds(rows);
               return figures;
           },
           {{QStringLiteral("list.delete_seconds"), "s"},
            {QStringLiteral("list.drop_seconds"), "s"},
            {QStringLiteral("list.dropped"), "files"},
            {QStringLiteral("list.preview_seconds"), "s"},
            {QStringLiteral("list.sort_seconds"), "s"},
            {QStringLiteral("list.failing_batch_seconds"), "s"},
            {QStringLiteral("list.failing_rows_seconds"), "s"}});
}

int generate(const QString &workload, const QString &dir, qint64 mib)
{
    QDir().mkpath(dir);
    bool ok = false;
    if (workload == QLatin1String("stream"))
        ok = makeBigFile(dir + QStringLiteral("/stream.txt"), (mib > 0 ? mib : 200) * 1024 * 1024);
    if (workload == QLatin1String("big"))
        ok = makeBigFile(dir + QStringLiteral("/big.txt"), kBigBytes);
    else if (workload == QLatin1String("batch"))
        ok = makeTree(dir, 10000, 100, kSmallFileBytes, false, false);
    else if (workload == QLatin1String("bom"))
        ok = makeTree(dir, 10000, 100, kSmallFileBytes, true, false);
    else if (workload == QLatin1String("search"))
        ok = makeTree(dir, 100000, 1000, 16, false, true);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program's own start does: the time zone read once, not for every local date.
    readLocalTimeZoneOnce();
    QApplication app(argc, argv);
    prepareAppGlobals();

    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--generate"))
        return generate(args.value(1), args.value(2), args.value(3).toLongLong());

    int runs = 3;
    long long streamMib = 200;
    QString dir;
    QStringList only{QStringLiteral("big"), QStringLiteral("batch"),  QStringLiteral("autobatch"),
                     QStringLiteral("bom"), QStringLiteral("search"), QStringLiteral("list")};
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
        else if (args[i] == QLatin1String("--mib"))
            streamMib = std::max(1LL, args[i + 1].toLongLong());
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1].split(QLatin1Char(','));
    }
    QTemporaryDir temporary;
    if (dir.isEmpty())
        dir = temporary.path();
    QDir().mkpath(dir);

    Bench bench(dir, runs);
    bench.m_streamBytes = streamMib * 1024 * 1024;
    const std::map<QString, void (Bench::*)()> workloads{{QStringLiteral("big"), &Bench::big},
                                                         {QStringLiteral("batch"), &Bench::batch},
                                                         {QStringLiteral("autobatch"), &Bench::autobatch},
                                                         {QStringLiteral("bom"), &Bench::bom},
                                                         {QStringLiteral("search"), &Bench::search},
                                                         {QStringLiteral("list"), &Bench::list},
                                                         {QStringLiteral("failing"), &Bench::failing},
                                                         {QStringLiteral("stream"), &Bench::stream}};
    for (const QString &name : qAsConst(only)) {
        const auto it = workloads.find(name);
        if (it == workloads.end()) {
            std::fprintf(stderr, "unknown workload %s\n", qPrintable(name));
            return 2;
        }
        (bench.*(it->second))();
    }
    return 0;
}
