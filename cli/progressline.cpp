/*
 * Draws "[handled/total] path" on standard error, starting each draw with a carriage return and
 * erase-to-end-of-line. Draws are throttled by a timer. clear() erases only when something has
 * been drawn.
 */
#include "cli/progressline.h"

#include <QtGlobal>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace {

// Redraws closer together than this are skipped.
constexpr qint64 kRedrawMilliseconds = 100;
const char kClearLine[] = "\r\x1b[K";

}  // namespace

ProgressLine::ProgressLine()
    : ProgressLine(standardErrorIsTerminal())
{
}

ProgressLine::ProgressLine(bool enabled)
    : m_enabled(enabled)
{
}

bool ProgressLine::standardErrorIsTerminal()
{
#ifdef Q_OS_UNIX
    return ::isatty(STDERR_FILENO) == 1;
#elif defined(Q_OS_WIN)
    return _isatty(_fileno(stderr)) != 0;
#else
    return false;
#endif
}

int ProgressLine::width() const
{
#ifdef Q_OS_UNIX
    struct winsize size;
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    // Without a terminal size (non-Unix, or the ioctl failed) 80 columns are assumed.
    return 80;
}

void ProgressLine::show(int handled, int total, const QString &path)
{
    if (!m_enabled)
        return;
    // The timer is invalid before the first draw, so the first call always draws.
    if (m_sinceDrawn.isValid() && m_sinceDrawn.elapsed() < kRedrawMilliseconds)
        return;
    m_sinceDrawn.start();
    const QString counter = QStringLiteral("[%1/%2] ").arg(handled).arg(total);
    // One column is left free: a line that fills the terminal's width wraps on some terminals.
    const int room = width() - 1 - counter.size();
    QString shown = path;
    if (room <= 1)
        shown.clear();
    else if (shown.size() > room)
        shown = QChar(0x2026) + shown.right(room - 1);
    const QByteArray line = kClearLine + (counter + shown).toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    m_shown = true;
}

void ProgressLine::clear()
{
    if (!m_shown)
        return;
    std::fputs(kClearLine, stderr);
    std::fflush(stderr);
    m_shown = false;
}
