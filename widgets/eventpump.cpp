/*
 * Runs pending events, then restarts the interval clock so due() waits again.
 */
#include "widgets/eventpump.h"

#include <QCoreApplication>

void EventPump::run()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_clock.start();
    m_started = true;
}

void EventPump::restartInterval()
{
    m_clock.start();
    m_started = true;
}
