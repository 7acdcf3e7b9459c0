/*
 * Small helpers shared by the tests. They encode text through the toolkit's codecs, read and write
 * whole files, and capture a file's bytes, inode and nanosecond modification time. They also parse
 * the activity log and /proc, and run a body in a forked child with a file-size limit or with root
 * rights dropped.
 */
#include "testsupport/testsupport.h"

#include "text/appglobals.h"
#include "app/startup.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

QByteArray encoded(const QString &text, const QString &charset)
{
    if (charset == QLatin1String("utf-8 (BOM)"))
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // Two catalogue names are mapped to the codec names the toolkit knows; any other charset name
    // is passed through as Latin-1.
    const QByteArray codecName = charset == QLatin1String("cp866") ? QByteArray("IBM866")
        : charset == QLatin1String("ISO 8859-5")                   ? QByteArray("ISO-8859-5")
                                                                   : charset.toLatin1();
    return QTextCodec::codecForName(codecName)->fromUnicode(text);
}

long long peakMemoryKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmHWM:    1234 kB" loses its six-character key, is trimmed and split at
        // spaces, and its first word, 1234, becomes the result.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

FileState FileState::of(const QString &path)
{
    FileState state;
    struct stat st;
    // On failure the default state is returned, so two paths that can't be examined compare equal.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return state;
    state.bytes = readBytes(path);
    state.inode = st.st_ino;
    // The seconds are widened before multiplying: 2 s and 5 ns give 2000000005.
    state.modifiedNsecs = (long long)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    return state;
}

void prepareApp(const QString &logPath)
{
    prepareAppGlobals();
    if (!logPath.isEmpty())
        AppGlobals::instance()->logFilePath = logPath;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

QStringList readLines(const QString &path)
{
    const QByteArray bytes = readBytes(path);
    if (bytes.isEmpty())
        return QStringList();
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // Drops only the empty piece a final newline leaves, so "a\nb\n" gives the lines a and b.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList logMessages(const QString &path)
{
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] "));
    QStringList messages;
    for (const QString &line : readLines(path)) {
        const QRegularExpressionMatch match = stamp.match(line);
        messages << (match.hasMatch() ? line.mid(match.capturedLength()) : QStringLiteral("no time stamp: ") + line);
    }
    return messages;
}

int runInChild(const ChildOptions &options, const std::function<int()> &body)
{
    // Flushed first so that output buffered before the fork isn't written a second time by the
    // child.
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (options.fileSizeLimit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = rlim_t(options.fileSizeLimit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(120);
        }
        // The group is changed while the child is still root, since after setuid that call would
        // no longer be allowed. Exit codes 120 and 121 report a failed limit or a failed drop.
        if (options.dropPrivileges && runningAsRoot() && (setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0))
            _exit(121);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace testsupport
