#include "text/activitylog.h"

#include "text/appglobals.h"
#include "text/readablenames.h"
#include "text/specialfile.h"
#include "text/utf8.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// A batch writes one line per file: the log stays open between lines instead of being opened
// for each, and is closed once no line has come for a moment. Every line is written straight
// through (the file is unbuffered), so a crash loses none of them.
class OpenLog
{
public:
    // The log at `path`, open for appending, or nullptr when it can't be written.
    QFile *fileFor(const QString &path)
    {
        if (m_file && (m_path != path || (pathCheckDue() && !stillAtItsPath())))
            close();
        if (!m_file) {
            // A FIFO at the log's place would hold the batch until something reads it.
            if (isSpecialFile(path))
                return nullptr;
            // In the user's state folder the log's folder may not exist yet: the first line makes it.
            QDir().mkpath(QFileInfo(path).absolutePath());
            auto file = std::make_unique<QFile>(path);
            // Unbuffered, so that a line that didn't fit is not written again on close.
            if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered))
                return nullptr;
            m_file = std::move(file);
            m_path = path;
            rememberIdentity();
            m_sincePathCheck.start();
        }
        closeSoon();
        return m_file.get();
    }

    void close() { m_file.reset(); }

    // While a batch holds the log, it stays open however long a file takes.
    void batchStarts()
    {
        ++m_batches;
        if (m_closer)
            m_closer->stop();
    }
    void batchEnds()
    {
        if (--m_batches == 0)
            close();
    }

private:
    // Whether to look again that the log's path still names the open file. A lone line looks
    // each time; a batch's lines look once every few hundredths of a second, since a look costs
    // as much as writing the line. A log removed or replaced in the middle of a batch gets the
    // batch's lines again after at most that moment.
    bool pathCheckDue()
    {
        constexpr qint64 kBatchPathCheckMsecs = 50;
        if (m_batches > 0 && !m_sincePathCheck.hasExpired(kBatchPathCheckMsecs))
            return false;
        m_sincePathCheck.start();
        return true;
    }

#ifdef Q_OS_UNIX
    void rememberIdentity()
    {
        struct stat st;
        m_device = m_inode = 0;
        if (::fstat(m_file->handle(), &st) == 0) {
            m_device = st.st_dev;
            m_inode = st.st_ino;
        }
    }
    // Whether the path still names the open file: a log removed or replaced meanwhile is
    // opened again, so that no line goes into a file nobody can find.
    bool stillAtItsPath() const
    {
        struct stat st;
        return ::stat(QFile::encodeName(m_file->fileName()).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_dev == m_device && st.st_ino == m_inode;
    }
    dev_t m_device = 0;
    ino_t m_inode = 0;
#else
    // Where an open file can't be removed or replaced, the path keeps naming it.
    void rememberIdentity()
    {
    }
    bool stillAtItsPath() const
    {
        return QFileInfo::exists(m_file->fileName());
    }
#endif

    void closeSoon()
    {
        if (m_batches > 0 || !QCoreApplication::instance())
            return;
        if (!m_closer) {
            m_closer = std::make_unique<QTimer>();
            m_closer->setSingleShot(true);
            m_closer->setInterval(2000);
            QObject::connect(m_closer.get(), &QTimer::timeout, [this]() { close(); });
            // The timer belongs to the application's thread and goes with the application.
            QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [this]() { m_closer.reset(); });
        }
        m_closer->start();
    }

    std::unique_ptr<QFile> m_file;
    QString m_path;  // as the caller named the open log
    QElapsedTimer m_sincePathCheck;
    std::unique_ptr<QTimer> m_closer;
    int m_batches = 0;
};

OpenLog &openLog()
{
    static OpenLog log;
    return log;
}

}  // namespace

namespace {

// "[yyyy-MM-dd hh:mm:ss] " of this moment, made once a second: a batch logs thousands of lines in one.
const QByteArray &timeStamp()
{
    static qint64 stampedSecond = -1;
    static QByteArray stamp;
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (second != stampedSecond) {
        // The C locale: the system's could write the stamp in other digits (Arabic-Indic, Persian).
        stamp = QLocale::c()
                    .toString(QDateTime::fromSecsSinceEpoch(second), QStringLiteral("[yyyy-MM-dd hh:mm:ss] "))
                    .toUtf8();
        stampedSecond = second;
    }
    return stamp;
}

}  // namespace

void writeLog(const QString &message)
{
    const QString path = AppGlobals::instance()->logFilePath;
    if (path.isEmpty())
        return;
    QFile *file = openLog().fileFor(path);
    if (!file)
        return;
    // A file name that is not UTF-8 goes in readably, so the log stays valid UTF-8.
    const QString readable = readableFileNames(message);
    const QByteArray &stamp = timeStamp();
    QByteArray bytes;
    bytes.reserve(stamp.size() + readable.size() * 3 + 1);
    bytes += stamp;
    // Straight into the line: a batch writes one per file, and a UTF-8 copy of each first cost
    // about as much as writing it. Text with surrogates, rare here, is left to Qt.
    if (!utf8::appendBmp(readable.constData(), readable.size(), bytes))
        bytes += readable.toUtf8();
    bytes += '\n';
    // A line the disk had no room for is taken back whole: the log keeps only complete lines.
    // The file is unbuffered: what write() took is with the system already.
    const qint64 written = file->write(bytes);
    if (written != bytes.size()) {
        if (written > 0)
            file->resize(file->size() - written);
        openLog().close();
    }
}

ActivityLogBatch::ActivityLogBatch()
{
    openLog().batchStarts();
}

ActivityLogBatch::~ActivityLogBatch()
{
    openLog().batchEnds();
}
