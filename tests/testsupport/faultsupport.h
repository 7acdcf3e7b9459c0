#pragma once

// Helpers of the fault tests: a byte-exact picture of a folder tree taken before and after an
// operation, a batch runner that records
// what the user sees, and children that report back what they saw.

#include "testsupport/testsupport.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>
#include <sys/types.h>

class QAbstractButton;
class FileListTab;

namespace testsupport {

// One entry of a folder tree as lstat and the content show it.
struct EntryState
{
    mode_t mode = 0;  // type and permission bits
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNsecs = 0;  // files only; a folder's time changes with its entries
    QByteArray content;  // regular files: all bytes up to 8 MiB, else the first and last MiB
    QByteArray linkTarget;  // symbolic links

    bool operator==(const EntryState &other) const;
    bool operator!=(const EntryState &other) const { return !(*this == other); }
};

// Every entry below `dir`, keyed by its path relative to `dir` as raw bytes, so that names that
// are not valid UTF-8 and paths longer than the system's limit are seen too.
using TreeSnapshot = QMap<QByteArray, EntryState>;
TreeSnapshot snapshotTree(const QString &dir);
// What differs between two pictures, one text per entry: changed, gone or new.
QStringList treeDifferences(const TreeSnapshot &before, const TreeSnapshot &after);
// The same, leaving out the entries `changed` on purpose (names relative to the tree), which
// must still be there afterwards.
QStringList treeDifferencesApartFrom(const TreeSnapshot &before, const TreeSnapshot &after, const QStringList &changed);

// Builds folders below `dir` until the path of a file at the bottom exceeds `minLength` bytes,
// working relative to open folders, and creates that file with `content`. Returns its full path.
QString makeDeepFile(const QString &dir, int minLength, const QByteArray &content);
// Removes a tree that may hold paths too long to be named whole.
bool removeTree(const QString &dir);

// What the user saw of one batch run.
struct BatchRun
{
    QStringList statuses;  // every status text, in order
    QStringList boxes;  // the texts of the message boxes
    QStringList rows;  // the list after the run
};
BatchRun runBatch(FileListTab &tab, QAbstractButton *startButton);

// Runs `body` in a child (see runInChild) and hands back the texts it returned. `code` gets the
// child's exit code: 0 when it ran to its end, 128 + signal when it was killed (a hang ends with
// SIGALRM after `secondsAllowed`).
QStringList runReportingChild(const ChildOptions &options, const QString &reportPath,
                              const std::function<QStringList()> &body, int *code, unsigned secondsAllowed = 120);

}  // namespace testsupport
