#pragma once

#include <QString>

// Appends one time-stamped line to the activity log (UTF-8, no byte-order mark). File names in
// the message that are not UTF-8 are written readably (text/readablenames.h).
// A log that can't be opened drops the entry silently; nothing is ever reported.
void writeLog(const QString &message);
