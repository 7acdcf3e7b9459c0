#pragma once

#include <QString>

// Files a search leaves out whatever the mask says.

// The folders where version control keeps its own data (".git", ".svn", ".hg"): their files are
// never the user's texts, and rewriting them would break the repository.
bool isVersionControlFolder(const QString &folderName);

// Whether `filePath` lies in a version control folder below the searched folder, whose path
// (with its final slash) is the first `rootLength` characters of `filePath`. The searched folder
// itself may be one: a user who searches ".git" means it.
bool liesInVersionControlFolder(const QString &filePath, int rootLength);

// Whether `filePath` is a backup copy that the recode batch keeps: its name is another file's
// name, beside it, with `extension` appended. Listing it would recode the copy of the original.
bool isBackupCopy(const QString &filePath, const QString &extension);
