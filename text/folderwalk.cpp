#include "text/folderwalk.h"

#include "text/filenamecodec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool isVersionControlFolder(const QString &folderName)
{
    return folderName == QLatin1String(".git") || folderName == QLatin1String(".svn") ||
        folderName == QLatin1String(".hg");
}

bool FolderWalk::skipsFolder(const QString &name) const
{
    // Version control keeps its own data there: never the user's texts, and rewriting them would
    // break the repository. The folder the walk starts in is never skipped: a user who searches
    // ".git" means it.
    return isVersionControlFolder(name) || (!m_withHidden && name.startsWith(QLatin1Char('.')));
}

#ifdef Q_OS_UNIX

namespace {

bool isAscii(const char *name, int length)
{
    for (int i = 0; i < length; ++i) {
        if (uchar(name[i]) >= 0x80)
            return false;
    }
    return true;
}

// A name as the toolkit decodes it; names of ASCII alone, the usual case, without the codec.
QString decodedName(const char *name, int length)
{
    if (isAscii(name, length))
        return QString::fromLatin1(name, length);
    return QFile::decodeName(QByteArray(name, length));
}

// Whether the name `a` comes before `b` as their decoded strings compare. The bytes decide where
// the names part at the start of a character (the byte before is ASCII, or there is none) and at
// least one of them has an ASCII character there or has ended: ASCII comes before everything else
// in UTF-16 as in UTF-8. Anywhere else a sequence may be cut, or UTF-16 orders otherwise than
// UTF-8 (characters beyond U+FFFF, escaped bytes), and the decoded names decide.
bool comesBefore(const char *a, int aLength, const char *b, int bLength)
{
    const int common = std::min(aLength, bLength);
    int i = 0;
    while (i < common && a[i] == b[i])
        ++i;
    const bool startsCharacter = i == 0 || uchar(a[i - 1]) < 0x80;
    if (startsCharacter && (i == common || uchar(a[i]) < 0x80 || uchar(b[i]) < 0x80))
        return i == common ? aLength < bLength : uchar(a[i]) < uchar(b[i]);
    return decodedName(a, aLength) < decodedName(b, bLength);
}

// Whether file names decode as UTF-8 with each other byte kept as an escaped character, which is
// what the byte match of a mask assumes.
bool namesAreUtf8WithEscapes()
{
    return QFile::decodeName(QByteArrayLiteral("\xD0\x96")) == QString(QChar(0x0416)) &&
        hasEscapedBytes(QFile::decodeName(QByteArrayLiteral("\xFF")));
}

}  // namespace

class FolderWalk::Walker
{
public:
    Walker(const FolderWalk &walk, const QString &folder, const QString &mask, bool withHidden)
        : m_walk(walk)
        , m_mask(mask)
        , m_onBytes(m_mask.matchesOnBytes() && namesAreUtf8WithEscapes())
        , m_withHidden(withHidden)
    {
        open(folder, QFile::encodeName(folder), false);
    }

    bool next(QString &path)
    {
        while (!m_folders.empty()) {
            Folder &folder = m_folders.back();
            if (folder.next == folder.entries.size()) {
                m_folders.pop_back();
                continue;
            }
            const Entry entry = folder.entries[folder.next++];
            const char *name = folder.names.data() + entry.offset;
            if (entry.isFolder) {
                // The name ends in '/'. Opening the folder grows m_folders, which moves `folder`.
                const QString below = pathOf(folder, name, entry.length);
                const QByteArray bytes = folder.bytes + QByteArray(name, entry.length);
                open(below, bytes, true);
                continue;
            }
            path = pathOf(folder, name, entry.length);
            return true;
        }
        return false;
    }

    QString currentFolder() const { return m_folders.empty() ? QString() : m_folders.back().path; }

private:
    // A file that matches, or a folder to enter, whose name is followed by a '/'.
    struct Entry
    {
        size_t offset;  // of the name in Folder::names
        int length;
        bool isFolder;
    };
    struct Folder
    {
        QString path;  // ends in "/"
        QByteArray bytes;  // the same, as the system names it
        std::string names;  // the names of the entries, one after the other
        std::vector<Entry> entries;  // in the order of their names
        size_t next = 0;
    };

    // The folder's path followed by a name, built at once in its final size.
    static QString pathOf(const Folder &folder, const char *name, int length)
    {
        if (!isAscii(name, length))
            return folder.path + decodedName(name, length);
        const int start = folder.path.size();
        QString path(start + length, Qt::Uninitialized);
        QChar *out = path.data();
        std::copy(folder.path.constData(), folder.path.constData() + start, out);
        for (int i = 0; i < length; ++i)
            out[start + i] = QChar(ushort(uchar(name[i])));
        return path;
    }

    // Reads a whole folder at once, keeping only what the walk yields or enters, in the order of
    // their names as strings, a folder's name followed by '/'. Walked so, the paths come out
    // sorted: two paths part first inside the entries of their deepest common folder, and the
    // '/' after a folder's name is what follows it in every path below it. The folder is closed
    // before anything below it is opened, so depth costs no open folders.
    void open(const QString &path, const QByteArray &bytes, bool below)
    {
        Folder folder;
        folder.path = path;
        folder.bytes = bytes;
        // A folder that can't be read is left out, as the toolkit's walk leaves it out.
        if (!readFolder(bytes, below, folder))
            return;
        const char *names = folder.names.data();
        std::sort(folder.entries.begin(), folder.entries.end(), [names](const Entry &a, const Entry &b) {
            return comesBefore(names + a.offset, a.length, names + b.offset, b.length);
        });
        m_folders.push_back(std::move(folder));
    }

    // Takes one entry of a folder being read, by the kind the folder reports.
    void take(int folderFd, const char *name, unsigned char type, Folder &folder)
    {
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            return;
        if (type == DT_UNKNOWN) {
            // Some file systems don't report the kind: only then is the entry stat'ed.
            struct stat st;
            if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
        }
        const int length = int(std::strlen(name));
        if (type == DT_DIR) {
            if (m_walk.skipsFolder(decodedName(name, length)))
                return;
            folder.entries.push_back(Entry{folder.names.size(), length + 1, true});
            folder.names.append(name, size_t(length)).push_back('/');
            return;
        }
        if (type != DT_REG)
            return;  // links, devices, pipes, sockets
        if (name[0] == '.' && !m_withHidden)
            return;
        if (m_onBytes ? !m_mask.matchesBytes(name, length) : !m_mask.matches(decodedName(name, length)))
            return;
        folder.entries.push_back(Entry{folder.names.size(), length, false});
        folder.names.append(name, size_t(length));
    }

#ifdef Q_OS_LINUX
    // Reads the folder's entries in large blocks straight from the system into one buffer for
    // the whole walk, instead of a buffer of the C library's for each folder.
    bool readFolder(const QByteArray &bytes, bool below, Folder &folder)
    {
        // A folder found below is entered as what it was when listed, never through a link
        // that replaced it since.
        const int fd = ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (below ? O_NOFOLLOW : 0));
        if (fd < 0)
            return false;
        m_buffer.resize(64 * 1024);
        ssize_t got;
        while ((got = ::getdents64(fd, m_buffer.data(), m_buffer.size())) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto *entry = reinterpret_cast<const struct dirent64 *>(m_buffer.data() + at);
                take(fd, entry->d_name, entry->d_type, folder);
                at += entry->d_reclen;
            }
        }
        ::close(fd);
        return true;
    }
    std::vector<char> m_buffer;
#else
    bool readFolder(const QByteArray &bytes, bool below, Folder &folder)
    {
        Q_UNUSED(below);
        DIR *dir = ::opendir(bytes.constData());
        if (!dir)
            return false;
        while (const dirent *entry = ::readdir(dir))
            take(::dirfd(dir), entry->d_name, entry->d_type, folder);
        ::closedir(dir);
        return true;
    }
#endif

    const FolderWalk &m_walk;
    const FileNameMask m_mask;
    const bool m_onBytes;
    const bool m_withHidden;
    std::vector<Folder> m_folders;  // the folders being walked, the deepest last
};

#else

class FolderWalk::Walker
{
public:
    Walker(const FolderWalk &walk, const QString &folder, const QString &mask, bool withHidden)
        : m_walk(walk)
        , m_mask(mask)
        , m_it(folder, filters(withHidden), QDirIterator::Subdirectories)
    {
    }

    bool next(QString &path)
    {
        while (m_it.hasNext()) {
            const QString filePath = m_it.next();
            if (!m_mask.matches(m_it.fileName()) || inSkippedFolder(filePath))
                continue;
            path = filePath;
            return true;
        }
        return false;
    }

    QString currentFolder() const { return m_it.fileInfo().absolutePath(); }

private:
    static QDir::Filters filters(bool withHidden)
    {
        QDir::Filters filters = QDir::Files | QDir::NoSymLinks;
        if (withHidden)
            filters |= QDir::Hidden;
        return filters;
    }

    // The toolkit's walk can't be told to leave a folder out, so its files are left out here.
    bool inSkippedFolder(const QString &filePath) const
    {
        const QStringList parts = filePath.mid(m_it.path().size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (int i = 0; i + 1 < parts.size(); ++i) {
            if (m_walk.skipsFolder(parts.at(i)))
                return true;
        }
        return false;
    }

    const FolderWalk &m_walk;
    const FileNameMask m_mask;
    QDirIterator m_it;
};

#endif

FolderWalk::FolderWalk(const QString &folder, const QString &mask, bool withHidden)
    : m_withHidden(withHidden)
{
    QString start = QDir::fromNativeSeparators(folder);
    if (!start.isEmpty() && !start.endsWith(QLatin1Char('/')))
        start += QLatin1Char('/');
    m_walker = std::make_unique<Walker>(*this, start, mask, withHidden);
}

FolderWalk::~FolderWalk() = default;

bool FolderWalk::next(QString &path)
{
    return m_walker->next(path);
}

QString FolderWalk::currentFolder() const
{
    return m_walker->currentFolder();
}
