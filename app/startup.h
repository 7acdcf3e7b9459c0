#pragma once

#include <QIcon>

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
