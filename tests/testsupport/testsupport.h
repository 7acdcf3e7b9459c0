#pragma once

#include <QByteArray>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {

// Fills the charset catalogue and points the activity log into `logDir` (or next to the test).
void prepareApp(const QString &logPath = QString());

QByteArray readBytes(const QString &path);
bool writeBytes(const QString &path, const QByteArray &bytes);

// `text` in a charset of the catalogue ("utf-8 (BOM)" puts the mark first) or in any charset
// the toolkit knows by name, made by the toolkit's codec rather than by the program's own tables.
QByteArray encoded(const QString &text, const QString &charset);

// What a file is on disk: its bytes, its identity and its modification time to the nanosecond.
// A file that can't be examined gives an empty state.
struct FileState
{
    QByteArray bytes;
    unsigned long long inode = 0;
    long long modifiedNsecs = 0;

    static FileState of(const QString &path);
    bool operator==(const FileState &other) const
    {
        return bytes == other.bytes && inode == other.inode && modifiedNsecs == other.modifiedNsecs;
    }
};

// The peak resident memory of this process so far, in KiB; -1 where /proc doesn't say.
long long peakMemoryKib();

// The lines of a text file, without their line ends; no file gives no lines.
QStringList readLines(const QString &path);
// The messages of the activity log at `path`, one per line, without the "[yyyy-MM-dd hh:mm:ss] "
// stamp; a line without a well-formed stamp comes back whole behind "no time stamp: ", so that a
// comparison shows it.
QStringList logMessages(const QString &path);

// The user a root test run drops to, so that permissions count ("nobody").
constexpr unsigned kUnprivilegedId = 65534;
bool runningAsRoot();

// Runs `body` in a forked child and returns its exit code (or 128 + signal). The child may
// limit its file size first, so that a write fails after a good open (SIGXFSZ is ignored and the
// write reports EFBIG), and/or drop root to an unprivileged user so that permissions count.
struct ChildOptions
{
    long long fileSizeLimit = -1;  // bytes; -1 = no limit
    // Root becomes kUnprivilegedId; an ordinary user, whom permissions bind already, stays.
    bool dropPrivileges = false;
};
int runInChild(const ChildOptions &options, const std::function<int()> &body);

// A widget of a tab's form by its object name; a form without it ends the test run.
template <class T> T *formWidget(QWidget &tab, const char *name)
{
    T *widget = tab.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("The form has no widget %s", name);
    return widget;
}

}  // namespace testsupport
