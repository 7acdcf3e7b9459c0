#pragma once

// Prepares the process-wide data before the main window exists: the locale codec that keeps
// every file name's bytes (text/filenamecodec.h), the activity log's path next to the executable
// and the charset catalogue, which the tabs copy while they are built.
void prepareAppGlobals();
