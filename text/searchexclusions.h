#pragma once

#include <QString>

// Files a search leaves out whatever the mask says.

// Whether `filePath` is a backup copy that the recode batch keeps: its name is another file's
// name, beside it, with `extension` appended. Listing it would recode the copy of the original.
bool isBackupCopy(const QString &filePath, const QString &extension);
