#include "widgets/filepreview.h"

#include "text/charsetcodec.h"
#include "text/charsetdetector.h"
#include "text/oserrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QThread>

#include <algorithm>
#include <cerrno>

namespace {

// How often the reading thread hands its files over: often enough for the rows to fill while the
// user watches, seldom enough that handing over costs nothing next to reading.
constexpr qint64 kDeliveryIntervalMs = 100;
constexpr int kDeliveryBatch = 4096;

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

}  // namespace

FilePreview previewFile(const QString &path, const QString &rowSource, const PreviewPlanner &planner)
{
    FilePreview preview;
    preview.path = path;
    preview.rowSource = rowSource;
    // Only regular files are opened: opening a FIFO would wait for a writer.
    const QFileInfo info(path);
    if (!info.isFile()) {
        preview.readError = info.exists() ? QCoreApplication::translate("FilePreview", "это не обычный файл")
                                          : russianSystemError(ENOENT);
        return preview;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        preview.readError = fileErrorText(file);
        return preview;
    }
    preview.size = file.size();
    QByteArray content = file.read(planner ? kPreviewReadLimit : kUtf8Mark.size());
    if (file.error() != QFileDevice::NoError) {
        preview.readError = fileErrorText(file);
        return preview;
    }
    preview.readable = true;
    preview.hasMark = content.startsWith(kUtf8Mark);
    if (!planner)
        return preview;
    if (preview.size > content.size()) {
        // The beginning of a long file ends at a line's end, not inside a character.
        const int lineEnd = content.lastIndexOf('\n');
        if (lineEnd > 0)
            content.truncate(lineEnd + 1);
    }
    preview.plan = planner(content, rowSource);
    preview.planned = true;
    return preview;
}

QVector<CandidateReading> candidateReadings(const QString &path)
{
    QVector<CandidateReading> readings;
    const QFileInfo info(path);
    if (!info.isFile())
        return readings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return readings;
    const QByteArray bytes = file.read(kCharsetDetectionPrefix);
    const CharsetDetection detection = detectCharset(bytes, CharsetInput::Prefix);
    if (detection.confident || detection.isBinary || detection.isAscii || detection.candidates.size() < 2)
        return readings;
    // Lines of plain ASCII read alike in every charset: the first ones with letters beyond it show
    // the difference.
    constexpr int kLines = 2;
    constexpr int kLineBytes = 160;
    QList<QByteArray> lines;
    for (const QByteArray &line : bytes.split('\n')) {
        const bool beyondAscii = std::any_of(line.begin(), line.end(), [](char c) { return uchar(c) >= 0x80; });
        if (!beyondAscii)
            continue;
        lines.append(line.left(kLineBytes).trimmed());
        if (lines.size() == kLines)
            break;
    }
    const QByteArray sample = lines.join(" / ");
    for (const CharsetCandidate &candidate : detection.candidates) {
        QTextCodec *codec = codecForCharset(candidate.charset);
        if (!codec)
            continue;
        readings.append({candidate.charset, codec->toUnicode(sample)});
    }
    return readings;
}

FilePreviewWorker::FilePreviewWorker(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<QVector<FilePreview>>();
}

FilePreviewWorker::~FilePreviewWorker()
{
    cancel();
    waitForThreads();
}

void FilePreviewWorker::waitForThreads()
{
    const QVector<QThread *> threads = m_threads;
    m_threads.clear();
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
}

void FilePreviewWorker::cancel()
{
    if (m_cancelled)
        *m_cancelled = true;
    m_cancelled.reset();
    ++m_generation;
    m_running = false;
}

void FilePreviewWorker::start(const QStringList &paths, const QStringList &rowSources, const PreviewPlanner &planner,
                              int planGeneration)
{
    cancel();
    if (paths.isEmpty()) {
        emit finished();
        return;
    }
    const int generation = m_generation;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_cancelled = cancelled;
    m_running = true;
    QThread *thread = QThread::create([this, paths, rowSources, planner, planGeneration, generation, cancelled]() {
        const int total = paths.size();
        QVector<FilePreview> batch;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < total; ++i) {
            if (*cancelled)
                return;
            batch.append(previewFile(paths.at(i), rowSources.value(i), planner));
            batch.last().planGeneration = planGeneration;
            const bool last = i + 1 == total;
            if (last || batch.size() >= kDeliveryBatch || clock.elapsed() >= kDeliveryIntervalMs) {
                const QVector<FilePreview> handed = std::move(batch);
                batch = QVector<FilePreview>();
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, handed, i, total, last]() { deliver(generation, handed, i + 1, total, last); },
                    Qt::QueuedConnection);
                clock.restart();
            }
        }
    });
    connect(thread, &QThread::finished, this, [this, thread]() {
        if (m_threads.removeOne(thread))
            thread->deleteLater();
    });
    m_threads.append(thread);
    thread->start(QThread::LowPriority);
}

void FilePreviewWorker::deliver(int generation, const QVector<FilePreview> &previews, int done, int total, bool last)
{
    if (generation != m_generation)
        return;
    if (last)
        m_running = false;
    emit previewsReady(previews, done, total);
    if (last)
        emit finished();
}
