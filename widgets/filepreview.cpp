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

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// How often the reading thread hands its files over: often enough for the rows to fill while the
// user watches, seldom enough that handing over costs nothing next to reading.
constexpr qint64 kDeliveryIntervalMs = 100;
constexpr int kDeliveryBatch = 4096;

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

}  // namespace

#ifdef Q_OS_UNIX
// The folder of the file read last, held open while the files after it are in the same folder:
// each of them is then found from it, where a whole path is looked up again from the root twice
// per file. Closed when the next file is elsewhere, and when the reading ends.
class PreviewFolder
{
public:
    PreviewFolder() = default;
    PreviewFolder(const PreviewFolder &) = delete;
    PreviewFolder &operator=(const PreviewFolder &) = delete;
    ~PreviewFolder() { close(); }

    // The descriptor of `folder`, or -1 when it can't be had (the whole path is used then).
    int descriptorOf(const QByteArray &folder)
    {
        if (folder == m_folder)
            return m_fd;
        close();
        m_folder = folder;
#ifdef O_PATH
        // Only looked through, never read: a folder the user may search but not list does too.
        m_fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
        m_fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
        return m_fd;
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_folder.clear();
    }

    QByteArray m_folder;
    int m_fd = -1;
};

namespace {

// Reads up to `limit` bytes from the start of a regular file, with the calls a list of many small
// files can afford: one stat, one open, reads of the size it has, one close, the file found from
// its folder when `folder` holds it open. Special files are never opened (a FIFO would wait for a
// writer, a device may act on being opened).
bool readBeginning(const QString &path, qint64 limit, FilePreview &preview, QByteArray &content, PreviewFolder *folder)
{
    const QByteArray name = QFile::encodeName(path);
    int at = AT_FDCWD;
    const char *relative = name.constData();
    const int slash = name.lastIndexOf('/');
    if (folder && slash > 0 && slash + 1 < name.size()) {
        const int fd = folder->descriptorOf(name.left(slash));
        if (fd >= 0) {
            at = fd;
            relative = name.constData() + slash + 1;
        }
    }
    struct stat status;
    if (::fstatat(at, relative, &status, 0) != 0) {
        preview.readError = systemErrorText(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        preview.readError = QCoreApplication::translate("FilePreview", "это не обычный файл");
        return false;
    }
    int fd;
    do
        fd = ::openat(at, relative, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        preview.readError = systemErrorText(errno);
        return false;
    }
    preview.size = qint64(status.st_size);
    content.resize(int(std::min<qint64>(limit, std::max<qint64>(0, preview.size))));
    qint64 done = 0;
    int error = 0;
    while (done < content.size()) {
        const ssize_t got = ::read(fd, content.data() + done, size_t(content.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        done += got;
    }
    ::close(fd);
    if (error != 0) {
        preview.readError = systemErrorText(error);
        return false;
    }
    // A file that shrank since its size was taken is read as it is now.
    content.truncate(int(done));
    return true;
}
#else
class PreviewFolder
{
};

namespace {

bool readBeginning(const QString &path, qint64 limit, FilePreview &preview, QByteArray &content, PreviewFolder *)
{
    // Only regular files are opened: opening a FIFO would wait for a writer.
    const QFileInfo info(path);
    if (!info.isFile()) {
        preview.readError = info.exists() ? QCoreApplication::translate("FilePreview", "это не обычный файл")
                                          : russianSystemError(ENOENT);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        preview.readError = fileErrorText(file);
        return false;
    }
    preview.size = file.size();
    content = file.read(std::min(limit, std::max<qint64>(1, preview.size)));
    if (file.error() != QFileDevice::NoError) {
        preview.readError = fileErrorText(file);
        return false;
    }
    return true;
}
#endif

}  // namespace

FilePreview previewFile(const QString &path, const QString &rowSource, const PreviewPlanner &planner,
                        PreviewFolder *folder)
{
    FilePreview preview;
    preview.path = path;
    preview.rowSource = rowSource;
    QByteArray content;
    if (!readBeginning(path, planner ? kPreviewReadLimit : kUtf8Mark.size(), preview, content, folder))
        return preview;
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
    , m_threadCount(std::max(1, std::min(2, QThread::idealThreadCount())))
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
    m_done = 0;
    m_total = paths.size();
    // The threads take the files in slices from a shared counter, so that a slow file holds up
    // only its own thread; each file is read by exactly one of them.
    auto next = std::make_shared<std::atomic_int>(0);
    const int threadCount = paths.size() < kParallelRows ? 1 : m_threadCount;
    for (int t = 0; t < threadCount; ++t) {
        QThread *thread =
            QThread::create([this, paths, rowSources, planner, planGeneration, generation, cancelled, next]() {
                constexpr int kSlice = 64;
                const int total = paths.size();
                QVector<FilePreview> batch;
                QElapsedTimer clock;
                clock.start();
                PreviewFolder folder;
                const auto hand = [&]() {
                    const QVector<FilePreview> handed = std::move(batch);
                    batch = QVector<FilePreview>();
                    QMetaObject::invokeMethod(
                        this, [this, generation, handed]() { deliver(generation, handed); }, Qt::QueuedConnection);
                    clock.restart();
                };
                for (int first = next->fetch_add(kSlice); first < total; first = next->fetch_add(kSlice)) {
                    const int end = std::min(total, first + kSlice);
                    for (int i = first; i < end; ++i) {
                        if (*cancelled)
                            return;
                        batch.append(previewFile(paths.at(i), rowSources.value(i), planner, &folder));
                        batch.last().planGeneration = planGeneration;
                        if (batch.size() >= kDeliveryBatch || clock.elapsed() >= kDeliveryIntervalMs)
                            hand();
                    }
                }
                if (!batch.isEmpty() && !*cancelled)
                    hand();
            });
        connect(thread, &QThread::finished, this, [this, thread]() {
            if (m_threads.removeOne(thread))
                thread->deleteLater();
        });
        m_threads.append(thread);
        thread->start(QThread::LowPriority);
    }
}

void FilePreviewWorker::deliver(int generation, const QVector<FilePreview> &previews)
{
    if (generation != m_generation)
        return;
    m_done += previews.size();
    const bool last = m_done >= m_total;
    if (last)
        m_running = false;
    emit previewsReady(previews, m_done, m_total);
    if (last)
        emit finished();
}
