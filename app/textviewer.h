#pragma once

#include <QString>
#include <QUrl>

// Who opens text files on this desktop. Velquin offers itself for text files; where the user (or
// a desktop without defaults of its own) made it their default, "open with the default program"
// would show the log in Velquin's own editor, read as windows-1251.
enum class DefaultTextViewer {
    Other,  // some other program: opening the file shows it there
    Velquin,  // this program
    Unknown,  // the desktop could not be asked (no xdg-mime, or it gave no answer)
};

// Asks the desktop through `xdg-mime query default text/plain` (found on PATH); on systems
// without desktop entries there is nothing to ask and the answer is Other.
DefaultTextViewer defaultTextViewer();

// The desktop entry's name as xdg-mime prints it ("org.gnome.TextEditor.desktop\n").
DefaultTextViewer textViewerFromDesktopId(const QString &desktopId);

// How to show the log at `logPath`: the file itself when another program shows text, otherwise
// the folder that holds it, so that the user picks the program.
struct LogOpening
{
    QUrl url;
    bool folder = false;
};
LogOpening logOpening(const QString &logPath, DefaultTextViewer viewer);
