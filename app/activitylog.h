#pragma once

#include <QString>

// Appends one time-stamped line to the activity log (UTF-8, no byte-order mark).
// A log that can't be opened drops the entry silently; nothing is ever reported.
void writeLog(const QString &message);
