#pragma once

#include <QElapsedTimer>

// Lets pending user-interface events run from inside a long loop, but at most about fifty
// times a second: a pass per file would cost more than the file itself on big folders.
// The first call is always due, so a loop reacts at once to its first file.
class EventPump
{
public:
    bool due() const { return !m_started || m_clock.elapsed() >= kIntervalMs; }
    void run();
    // Starts the interval again without running events, as if they had just run.
    void restartInterval();

private:
    static constexpr qint64 kIntervalMs = 20;
    QElapsedTimer m_clock;
    bool m_started = false;
};
