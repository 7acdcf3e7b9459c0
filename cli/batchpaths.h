#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Which files a batch command takes from its PATH arguments.
struct BatchPathRules
{
    QString mask;  // a wildcard for names found in folders; empty takes every file
    bool withHidden = false;  // hidden files and folders inside folders
    // Backup copies of this extension are left out of folders, as the window's search leaves them.
    QString backupExtension;
};

// The files for `arguments`, in order: a folder gives the files below it that the rules take, as
// the window's search finds them (sorted, no symbolic links, no version control folders); any other
// argument is taken as it stands, whatever the mask, so that a missing or odd file is refused
// with its reason rather than skipped in silence. Stops early, with what it found so far, when
// `stopRequested` says so.
QStringList collectBatchPaths(const QStringList &arguments, const BatchPathRules &rules,
                              const std::function<bool()> &stopRequested);
