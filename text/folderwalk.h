#pragma once

#include "text/filenamemask.h"

#include <QString>

#include <memory>

// Walks a folder and all folders below it for the regular files whose names match a mask, as
// the search lists them: symbolic links are neither listed nor followed, hidden files and
// folders (names starting with a dot) only when asked for. Each path is the folder as given,
// ending in "/", followed by the path below it.
//
// On POSIX systems it reads each folder once with readdir and takes the kind of every entry
// from it, so a file is never stat'ed (only entries whose kind the file system doesn't report
// are), and it matches the mask on the names' bytes where the mask allows, so that a name that
// doesn't match never becomes a string. There the paths come in the order of QString's
// comparison, so a list of them needs no sorting. Elsewhere it walks with the toolkit's
// iterator, in no particular order.
class FolderWalk
{
public:
    FolderWalk(const QString &folder, const QString &mask, bool withHidden);
    ~FolderWalk();

    // The next matching file, false when the walk is over.
    bool next(QString &path);
    // The folder being read now, for progress texts.
    QString currentFolder() const;

    // Whether the walk leaves out a folder of this name and what lies below it.
    bool skipsFolder(const QString &name) const;

private:
    class Walker;
    std::unique_ptr<Walker> m_walker;
    bool m_withHidden;
};

// The folders where version control keeps its own data (".git", ".svn", ".hg"), which a walk
// never enters below the folder it starts in.
bool isVersionControlFolder(const QString &folderName);
