#pragma once

#include <QByteArray>

// Turns Ctrl+C (SIGINT), and the signals a closed terminal or a polite kill send (SIGHUP,
// SIGTERM), into a request to stop after the file in hand, as the window's Stop does: a file is
// rewritten in place, and a signal's default action in the middle of that would leave it half
// written. While an object of this class lives the signals only set a flag; the first one also
// writes `notice` to standard error at once, so the user sees that it was heard.
class StopSignals
{
public:
    explicit StopSignals(const QByteArray &notice);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    bool requested() const;
    // The exit status of a program ended by the signal that came: 128 plus its number (130 for
    // Ctrl+C), as shells report it.
    int exitStatus() const;
};
