#pragma once

#include <QApplication>
#include <QCursor>

// Shows the busy cursor over the whole application while it lives: for work on the GUI thread
// that keeps the window from answering for a noticeable time (reading or recoding a big text).
// The cursor comes back when the scope ends, however it ends.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
