#include "text/folderwalk.h"

#include "text/filenamecodec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <cstring>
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

// A name as the toolkit decodes it; names of ASCII alone, the usual case, without the codec.
QString decodedName(const char *name, int length)
{
    for (int i = 0; i < length; ++i) {
        if (uchar(name[i]) >= 0x80)
            return QFile::decodeName(QByteArray::fromRawData(name, length));
    }
    return QString::fromLatin1(name, length);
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
        open(folder, QFile::encodeName(folder));
    }

    bool next(QString &path)
    {
        while (!m_folders.empty()) {
            Folder &folder = m_folders.back();
            if (folder.next == folder.entries.size()) {
                m_folders.pop_back();
                continue;
            }
            Entry &entry = folder.entries[folder.next++];
            QString entryPath;
            entryPath.reserve(folder.path.size() + entry.key.size());
            entryPath.append(folder.path).append(entry.key);
            if (entry.isFolder) {
                // Opening it may grow m_folders, which moves `folder` and `entry`.
                const QByteArray bytes = folder.bytes + entry.bytes + '/';
                open(entryPath, bytes);
                continue;
            }
            path = entryPath;
            return true;
        }
        return false;
    }

    QString currentFolder() const { return m_folders.empty() ? QString() : m_folders.back().path; }

private:
    // A file that matches, or a folder to enter, which is its name followed by "/".
    struct Entry
    {
        QString key;
        QByteArray bytes;  // a folder's name as the system names it
        bool isFolder;
    };
    struct Folder
    {
        QString path;  // ends in "/"
        QByteArray bytes;  // the same, as the system names it
        std::vector<Entry> entries;  // in the order of their keys
        size_t next = 0;
    };

    // Reads a whole folder at once, keeping only what the walk yields or enters, in the order of
    // the keys. Walked so, the paths come out sorted as strings: two paths differ first inside
    // the entries of their deepest common folder, and a folder's key ends in the '/' that follows
    // it in every path below it. The folder is closed before anything below it is opened, so
    // depth costs no open folders.
    void open(const QString &path, const QByteArray &bytes)
    {
        // A folder that can't be read is left out, as the toolkit's walk leaves it out.
        DIR *dir = ::opendir(bytes.constData());
        if (!dir)
            return;
        Folder folder;
        folder.path = path;
        folder.bytes = bytes;
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                // Some file systems don't report the kind: only then is the entry stat'ed.
                struct stat st;
                if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
            }
            if (type == DT_DIR) {
                const int length = int(std::strlen(name));
                const QString folderName = decodedName(name, length);
                if (!m_walk.skipsFolder(folderName))
                    folder.entries.push_back(Entry{folderName + QLatin1Char('/'), QByteArray(name, length), true});
                continue;
            }
            if (type != DT_REG)
                continue;  // links, devices, pipes, sockets
            if (name[0] == '.' && !m_withHidden)
                continue;
            const int length = int(std::strlen(name));
            if (m_onBytes) {
                if (!m_mask.matchesBytes(name, length))
                    continue;
                folder.entries.push_back(Entry{decodedName(name, length), QByteArray(), false});
            } else {
                QString fileName = decodedName(name, length);
                if (m_mask.matches(fileName))
                    folder.entries.push_back(Entry{std::move(fileName), QByteArray(), false});
            }
        }
        ::closedir(dir);
        std::sort(folder.entries.begin(), folder.entries.end(),
                  [](const Entry &a, const Entry &b) { return a.key < b.key; });
        m_folders.push_back(std::move(folder));
    }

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
