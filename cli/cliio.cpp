#include "cli/cliio.h"

#include "cli/clitexts.h"
#include "text/textlimits.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace {

bool writeAll(std::FILE *stream, const QByteArray &bytes)
{
    if (!bytes.isEmpty() && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) != size_t(bytes.size()))
        return false;
    return std::fflush(stream) == 0;
}

QString systemError()
{
    return lastSystemError();
}

}  // namespace

QString lastSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void printError(const QString &message)
{
    writeAll(stderr, (QStringLiteral("velquin-cli: ") + message + QLatin1Char('\n')).toLocal8Bit());
}

void printErrorLine(const QString &line)
{
    writeAll(stderr, (line + QLatin1Char('\n')).toLocal8Bit());
}

bool printText(const QString &text)
{
    return writeAll(stdout, text.toLocal8Bit());
}

bool printLineOfMany(const QString &text)
{
    // A terminal shows each line at once; a pipe or a file gets the lines in blocks, as from other
    // tools, and all of them by flushOutput() at the end.
#ifdef Q_OS_UNIX
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
#elif defined(Q_OS_WIN)
    static const bool terminal = _isatty(_fileno(stdout)) != 0;
#else
    const bool terminal = true;
#endif
    if (terminal)
        return printText(text);
    const QByteArray bytes = text.toLocal8Bit();
    return bytes.isEmpty() || std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
}

bool flushOutput()
{
    return std::fflush(stdout) == 0;
}

bool readStandardInput(QByteArray *bytes, QString *error)
{
    bytes->clear();
    char buffer[64 * 1024];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
        if (got > 0) {
            if (qint64(bytes->size()) + qint64(got) > kMaxFileBytesInMemory) {
                *error = cliText("входные данные слишком велики, чтобы обработать их в памяти: больше %1 байт")
                             .arg(kMaxFileBytesInMemory);
                bytes->clear();
                return false;
            }
            bytes->append(buffer, int(got));
        }
        if (got < sizeof buffer) {
            if (std::ferror(stdin)) {
                *error = cliText("не удалось прочитать стандартный ввод: %1").arg(systemError());
                return false;
            }
            if (std::feof(stdin))
                return true;
        }
    }
}

bool writeResult(const QByteArray &bytes, const QString &path, QString *error)
{
    if (path.isEmpty() || path == QLatin1String("-")) {
        errno = 0;
        if (writeAll(stdout, bytes))
            return true;
        *error = cliText("не удалось записать %1: %2").arg(cliText("стандартный вывод"), systemError());
        return false;
    }
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile() && !existing.isDir()) {
        // A device or a pipe (/dev/null, /dev/stdout, a FIFO) is written into as it is: a
        // temporary file renamed over it would put a plain file in its place.
        QFile device(path);
        if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || device.write(bytes) != bytes.size()) {
            *error = cliText("не удалось записать %1: %2").arg(path, device.errorString());
            return false;
        }
        return true;
    }
    if (existing.isFile() &&
        !(existing.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther))) {
        // Root could replace it, but a file that nobody may write is left as it is, whoever runs this.
        *error = cliText("не удалось записать %1: %2").arg(path, cliText("Файл доступен только для чтения"));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = cliText("не удалось записать %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}
