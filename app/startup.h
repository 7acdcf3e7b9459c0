#pragma once

#include <QIcon>
#include <QStringList>

// Sets the process's locale from the environment and then installs the codec that keeps every
// file name's bytes (text/filenamecodec.h), which depends on the locale's charset: under a
// KOI8-R or windows-1251 locale names are in that charset and the codec stays out. main() calls
// it before any application object exists; the toolkit would set the same locale later. Returns
// whether the codec is the locale's codec.
bool prepareLocale();

// Whether the window's application object will find a display: on X11 and Wayland systems, a
// platform named by -platform or QT_QPA_PLATFORM, or one of DISPLAY and WAYLAND_DISPLAY. Without
// any of them the toolkit aborts the process; elsewhere there is always a display.
bool displayAvailable(const QStringList &arguments);

// Prepares the process-wide data before the main window exists: the locale codec that keeps
// every file name's bytes (text/filenamecodec.h), the activity log's path next to the executable
// and the charset catalogue, which the tabs copy while they are built.
void prepareAppGlobals();

// Loads Qt's own Russian texts (file dialogs, standard buttons, command-line help) whatever the
// system's language, since the program speaks Russian. False when the translation is not installed.
bool installQtTranslation();

// The program's icon, in every size it ships.
QIcon velquinIcon();

// What the program sets on its QApplication before any window exists: Qt's Russian texts, the
// icon of every window and dialog, and the desktop entry that the window belongs to.
void setUpApplication();
