#include "cli/stopsignals.h"

#include <QtGlobal>

#include <csignal>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t g_signal = 0;
// The notice lives in a fixed buffer, so the handler writes it without allocating.
char g_notice[512];
std::size_t g_noticeSize = 0;

const int kSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef Q_OS_UNIX
    SIGHUP,
#endif
};

extern "C" void onStopSignal(int number)
{
    if (g_signal == 0) {
        g_signal = number;
#ifdef Q_OS_UNIX
        if (g_noticeSize > 0) {
            const ssize_t written = ::write(STDERR_FILENO, g_notice, g_noticeSize);
            Q_UNUSED(written);
        }
#endif
    }
#ifndef Q_OS_UNIX
    // std::signal handlers are reset to the default on some systems once they run.
    std::signal(number, onStopSignal);
#endif
}

#ifdef Q_OS_UNIX
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
#endif

}  // namespace

StopSignals::StopSignals(const QByteArray &notice)
{
    g_signal = 0;
    g_noticeSize = std::size_t(qMin(notice.size(), int(sizeof g_notice)));
    std::memcpy(g_notice, notice.constData(), g_noticeSize);
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
#ifdef Q_OS_UNIX
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // A read or write under way when the signal comes goes on: the file in hand is finished.
        action.sa_flags = SA_RESTART;
        sigaction(kSignals[i], &action, &g_previous[i]);
#else
        std::signal(kSignals[i], onStopSignal);
#endif
    }
}

StopSignals::~StopSignals()
{
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
#ifdef Q_OS_UNIX
        sigaction(kSignals[i], &g_previous[i], nullptr);
#else
        std::signal(kSignals[i], SIG_DFL);
#endif
    }
}

bool StopSignals::requested() const
{
    return g_signal != 0;
}

int StopSignals::exitStatus() const
{
    return 128 + int(g_signal);
}
