#pragma once

#include <QElapsedTimer>
#include <QString>

// A progress line on standard error that rewrites itself in place ("\r"), shown only when
// standard error is a terminal: piped or redirected, a script gets no progress noise. It is
// redrawn at most a few times a second, so thousands of small files don't spend their time on
// the terminal, and cleared before any other line is printed.
class ProgressLine
{
public:
    // Enabled when standard error is a terminal.
    ProgressLine();
    explicit ProgressLine(bool enabled);

    bool enabled() const { return m_enabled; }

    // "[handled/total] path", shortened at the front to fit the terminal's width.
    void show(int handled, int total, const QString &path);
    // Removes the line, so that the next output starts at the start of an empty line.
    void clear();

    // Whether standard error is a terminal.
    static bool standardErrorIsTerminal();

private:
    int width() const;

    bool m_enabled = false;
    bool m_shown = false;
    QElapsedTimer m_sinceDrawn;
};
