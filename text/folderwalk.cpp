#include "text/folderwalk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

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

class FolderWalk::Walker
{
public:
    Walker(const FolderWalk &walk, const QString &folder, const QString &mask, bool withHidden)
        : m_walk(walk)
        , m_mask(mask)
        , m_withHidden(withHidden)
    {
        open(folder, QFile::encodeName(folder));
    }

    ~Walker()
    {
        for (Folder &folder : m_folders)
            ::closedir(folder.dir);
    }

    bool next(QString &path)
    {
        while (!m_folders.empty()) {
            Folder &folder = m_folders.back();
            const dirent *entry = ::readdir(folder.dir);
            if (!entry) {
                ::closedir(folder.dir);
                m_folders.pop_back();
                continue;
            }
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                // Some file systems don't report the kind: only then is the entry stat'ed.
                struct stat st;
                if (::fstatat(::dirfd(folder.dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
            }
            if (type == DT_DIR) {
                const QString folderName = QFile::decodeName(name);
                if (!m_walk.skipsFolder(folderName)) {
                    const QString below = folder.path + folderName + QLatin1Char('/');
                    open(below, folder.bytes + name + '/');
                }
                continue;
            }
            if (type != DT_REG)
                continue;  // links, devices, pipes, sockets
            if (name[0] == '.' && !m_withHidden)
                continue;
            const int length = int(std::strlen(name));
            QString fileName;
            if (m_mask.matchesOnBytes()) {
                if (!m_mask.matchesBytes(name, length))
                    continue;
                fileName = QFile::decodeName(QByteArray::fromRawData(name, length));
            } else {
                fileName = QFile::decodeName(QByteArray::fromRawData(name, length));
                if (!m_mask.matches(fileName))
                    continue;
            }
            path = folder.path + fileName;
            return true;
        }
        return false;
    }

    QString currentFolder() const { return m_folders.empty() ? QString() : m_folders.back().path; }

private:
    struct Folder
    {
        DIR *dir;
        QString path;  // ends in "/"
        QByteArray bytes;  // the same, as the system names it
    };

    void open(const QString &path, const QByteArray &bytes)
    {
        // A folder that can't be read is left out, as the toolkit's walk leaves it out.
        DIR *dir = ::opendir(bytes.constData());
        if (dir)
            m_folders.push_back(Folder{dir, path, bytes});
    }

    const FolderWalk &m_walk;
    const FileNameMask m_mask;
    const bool m_withHidden;
    std::vector<Folder> m_folders;  // the folders being read, the deepest last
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
