/*
 * Test helpers that watch a folder tree at the system-call level and run code in child processes.
 * snapshotTree walks a tree through directory descriptors without following links, and keeps each
 * entry's mode, inode, size, mtime, content and link target. treeDifferences and
 * treeDifferencesApartFrom turn two snapshots into readable lines. makeDeepFile and removeTree
 * build and remove very long paths by working relative to descriptors. runBatch clicks a tab's
 * start button and gathers statuses, box texts and rows, and runReportingChild brings a child's
 * strings back through a file.
 */
#include "testsupport/faultsupport.h"

#include "testsupport/scripteddialogs.h"
#include "widgets/filelisttab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QStringListModel>
#include <QWidget>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Files up to 8 MiB are compared whole, but a larger one only by its first and last MiB, so a
// change in its middle goes unseen.
constexpr qint64 kWholeContentLimit = 8 * 1024 * 1024;
constexpr qint64 kEdgeBytes = 1024 * 1024;
const char kReportSeparator = '\x1E';

QByteArray readAt(int fd, qint64 offset, qint64 size)
{
    // pread may return fewer bytes than asked, so it is looped. On error or end of file the buffer
    // is cut to what was read, so a file that shrank after fstatat gives shorter content.
    QByteArray bytes(int(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t count = ::pread(fd, bytes.data() + done, size_t(size - done), off_t(offset + done));
        if (count <= 0)
            break;
        done += count;
    }
    bytes.truncate(int(done));
    return bytes;
}

EntryState stateAt(int dirFd, const char *name, const struct stat &st)
{
    EntryState state;
    state.mode = st.st_mode;
    state.inode = st.st_ino;
    state.size = st.st_size;
    if (S_ISREG(st.st_mode)) {
        // Only regular files get an mtime and content, so a directory's own mtime is never
        // compared.
        state.modifiedNsecs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        // O_NOFOLLOW and O_NONBLOCK stop an entry that was replaced after fstatat by a link or a
        // FIFO from being followed or from blocking the open.
        const int fd = ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            if (st.st_size <= kWholeContentLimit) {
                state.content = readAt(fd, 0, st.st_size);
            } else {
                state.content = readAt(fd, 0, kEdgeBytes);
                // For a 10 MiB file this reads bytes 0 to 1 MiB and 9 to 10 MiB, 2 MiB in all.
                state.content += readAt(fd, st.st_size - kEdgeBytes, kEdgeBytes);
            }
            ::close(fd);
        }
    } else if (S_ISLNK(st.st_mode)) {
        char target[4096];
        // readlinkat adds no terminating NUL, so the returned length bounds the copy, and a target
        // of 4096 bytes or more comes back cut.
        const ssize_t length = ::readlinkat(dirFd, name, target, sizeof target);
        if (length > 0)
            state.linkTarget = QByteArray(target, int(length));
    }
    return state;
}

void walk(int dirFd, const QByteArray &prefix, TreeSnapshot *snapshot)
{
    // fdopendir takes over the descriptor it is given and closedir closes it. A duplicate is
    // handed over, so dirFd stays open for fstatat and openat and for the caller to close.
    const int ownFd = ::dup(dirFd);
    DIR *dir = ::fdopendir(ownFd);
    if (!dir) {
        ::close(ownFd);
        return;
    }
    while (struct dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Keys are byte paths relative to the root with no leading slash, such as "a/b/c.txt".
        const QByteArray relative = prefix.isEmpty() ? name : prefix + '/' + name;
        snapshot->insert(relative, stateAt(dirFd, entry->d_name, st));
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW stops the walk from entering a directory through a link.
            const int childFd = ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd >= 0) {
                walk(childFd, relative, snapshot);
                ::close(childFd);
            }
        }
    }
    ::closedir(dir);
}

bool removeAt(int parentFd, const char *name)
{
    struct stat st;
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name, 0) == 0;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool removed = true;
    while (struct dirent *entry = ::readdir(dir)) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            removed = removeAt(fd, entry->d_name) && removed;
    }
    ::closedir(dir);
    return removed && ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

QString describe(const EntryState &state)
{
    // The mode is shown in octal and the content as the first 8 hex digits of its MD5, so a
    // changed line stays short.
    return QStringLiteral("mode %1, inode %2, %3 bytes, modified %4 ns, content %5")
        .arg(state.mode, 0, 8)
        .arg(state.inode)
        .arg(state.size)
        .arg(state.modifiedNsecs)
        .arg(QString::fromLatin1(QCryptographicHash::hash(state.content, QCryptographicHash::Md5).toHex().left(8)));
}

}  // namespace

bool EntryState::operator==(const EntryState &other) const
{
    return mode == other.mode && inode == other.inode && size == other.size && modifiedNsecs == other.modifiedNsecs &&
        content == other.content && linkTarget == other.linkTarget;
}

TreeSnapshot snapshotTree(const QString &dir)
{
    TreeSnapshot snapshot;
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        walk(fd, QByteArray(), &snapshot);
        ::close(fd);
    }
    return snapshot;
}

QStringList treeDifferencesApartFrom(const TreeSnapshot &before, const TreeSnapshot &after, const QStringList &changed)
{
    // Each changed name is dropped from both sides, so its own change is not reported. A changed
    // name absent from after is still reported as gone, while one absent from before is accepted
    // as new.
    TreeSnapshot expectedAfter = before;
    TreeSnapshot rest = after;
    QStringList missing;
    for (const QString &name : changed) {
        const QByteArray key = QFile::encodeName(name);
        if (!rest.contains(key))
            missing << QStringLiteral("%1 is gone").arg(name);
        rest.remove(key);
        expectedAfter.remove(key);
    }
    return missing + treeDifferences(expectedAfter, rest);
}

QStringList treeDifferences(const TreeSnapshot &before, const TreeSnapshot &after)
{
    QStringList differences;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // Only the last 120 bytes of a key are shown, so deep paths stay readable.
        const QString name = QString::fromLocal8Bit(it.key().right(120));
        if (!after.contains(it.key()))
            differences << QStringLiteral("gone: %1").arg(name);
        else if (after.value(it.key()) != it.value())
            differences << QStringLiteral("changed: %1 (was %2, now %3)")
                               .arg(name, describe(it.value()), describe(after.value(it.key())));
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            differences << QStringLiteral("new: %1").arg(QString::fromLocal8Bit(it.key().right(120)));
    }
    return differences;
}

QString makeDeepFile(const QString &dir, int minLength, const QByteArray &content)
{
    // Each step adds a 200-byte component and moves the descriptor down, so no call gets the whole
    // path. With a 20-byte dir and minLength 4096, 21 components are made, reaching 4241 bytes.
    const QByteArray component(200, 'd');
    QByteArray path = QFile::encodeName(dir);
    int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd >= 0 && path.size() <= minLength) {
        // An existing component is reused, so a second call reaches the same file.
        if (::mkdirat(fd, component.constData(), 0755) != 0 && errno != EEXIST)
            break;
        const int child = ::openat(fd, component.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
        path += '/' + component;
    }
    if (fd < 0)
        return QString();
    const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0)
        return QString();
    const bool written = ::write(file, content.constData(), size_t(content.size())) == content.size();
    ::close(file);
    // A short write gives an empty path, as does any failure on the way.
    return written ? QFile::decodeName(path + "/deep.txt") : QString();
}

bool removeTree(const QString &dir)
{
    // AT_FDCWD makes a relative dir resolve against the working directory.
    return removeAt(AT_FDCWD, QFile::encodeName(dir).constData());
}

BatchRun runBatch(FileListTab &tab, QAbstractButton *startButton)
{
    BatchRun run;
    ScriptedDialogs boxes;
    // The batch runs inside click(), and the connection lives only for that call, so it gathers
    // exactly the statuses of this run.
    const QMetaObject::Connection connection =
        QObject::connect(&tab, &FileListTab::statusUpdated, [&run](const QString &status) { run.statuses << status; });
    startButton->click();
    QObject::disconnect(connection);
    run.boxes = boxes.boxTexts();
    run.rows = tab.filesModel->stringList();
    return run;
}

QStringList runReportingChild(const ChildOptions &options, const QString &reportPath,
                              const std::function<QStringList()> &body, int *code, unsigned secondsAllowed)
{
    // Any old report is removed first, so an empty read means the child wrote none.
    QFile::remove(reportPath);
    *code = runInChild(options, [&]() {
        ::alarm(secondsAllowed);
        const QStringList report = body();
        QFile file(reportPath);
        // Exit code 90 means the report could not be opened, and 91 means it was not written
        // whole.
        if (!file.open(QIODevice::WriteOnly))
            return 90;
        const QByteArray bytes = report.join(QLatin1Char(kReportSeparator)).toUtf8();
        return file.write(bytes) == bytes.size() && file.flush() ? 0 : 91;
    });
    const QByteArray bytes = readBytes(reportPath);
    QFile::remove(reportPath);
    // An empty file comes back as an empty list, even when the body returned a single empty
    // string.
    if (bytes.isEmpty())
        return QStringList();
    return QString::fromUtf8(bytes).split(QLatin1Char(kReportSeparator));
}

}  // namespace testsupport
