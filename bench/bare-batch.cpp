// The floor under the batch figures: the least work a batch over small files must do, written
// with plain POSIX calls and the program's own byte tables, without the toolkit's file classes,
// the tabs, the log or the detector. bench/compare times it in the same run as the program and
// its peers, so the distance between the program and this floor is the cost of everything else.
//
//   bare-batch recode FROM TO DIR...   every regular file below DIR (at any depth) read whole,
//                                      checked to be exact (every byte defined in FROM, every
//                                      character present in TO), converted, written back into
//                                      the same file and given its times back. FROM is a
//                                      single-byte charset of the catalogue ("windows-1251"),
//                                      TO the same or "utf-8".
//   bare-batch strip-bom DIR...        every regular file that starts with the UTF-8 mark loses
//                                      those 3 bytes, in place, keeping its times.
//   bare-batch preview MASK DIR...     the floor of a search with its preview: every regular file
//                                      below DIR whose name matches MASK (a shell pattern, any
//                                      case, as find -iname) opened and its first 64 KiB read,
//                                      which any preview of each listed file must at least do.
//   bare-batch big FROM FILE           the floor of the big row: FILE (a single-byte charset FROM)
//                                      read once in 4 MiB pieces and checked to be exact, copied
//                                      aside beside itself (so that a failure can put it back),
//                                      then recoded to utf-8 from the copy over itself in 1 MiB
//                                      pieces, cut, given its times back, and the copy removed;
//                                      prints the seconds it took.
//   bare-batch failing N LOG           the floor of a batch whose N files all fail: for each, a
//                                      stat of a missing path, a look at the clock, a stat of LOG
//                                      (was it removed or replaced?) once every 50 ms, and one line
//                                      of 230 bytes appended to it and written through, as a log
//                                      that loses no line must; prints the seconds it took. Then
//                                      the same again with each file's reason and log line made
//                                      and the reason kept by path, in plain C++
//                                      (with_texts_seconds).
//
// Prints "files N changed N refused N" and exits 0; 1 when a file can't be read or written,
// 2 on wrong arguments.

#include "text/singlebytecharset.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Counts
{
    long files = 0;
    long changed = 0;
    long refused = 0;
    long failed = 0;
};

bool readAll(int fd, std::vector<char> &content, off_t size)
{
    content.resize(size_t(size));
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

// Writes `size` bytes at `at`, however many calls it takes.
bool writeAll(int fd, const char *data, size_t size, off_t at)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::pwrite(fd, data + done, size - done, at + off_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += size_t(put);
    }
    return true;
}

// Writes `content` over the file from its start, cuts it there and gives back its times.
bool rewrite(int fd, const char *content, size_t size, const struct stat &before)
{
    if (!writeAll(fd, content, size, 0))
        return false;
    if (::ftruncate(fd, off_t(size)) != 0)
        return false;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return ::futimens(fd, times) == 0;
}

class Work
{
public:
    virtual ~Work() = default;
    // The new content of a file, or false when the file stays as it is (`refused` says why not).
    virtual bool convert(const std::vector<char> &content, std::vector<char> &out, bool &refused) = 0;
};

class Recode : public Work
{
public:
    Recode(const SingleByteCharset &from, const SingleByteCharset *to)
        : m_from(from)
        , m_to(to)
    {
    }

    bool convert(const std::vector<char> &content, std::vector<char> &out, bool &refused) override
    {
        out.clear();
        out.reserve(content.size() * (m_to ? 1 : 2));
        for (const char c : content) {
            const uchar byte = uchar(c);
            if (!m_from.isDefined(byte)) {
                refused = true;
                return false;
            }
            if (m_to) {
                const int target = m_to->byteFor(m_from.codePoint(byte));
                if (target < 0) {
                    refused = true;
                    return false;
                }
                out.push_back(char(target));
            } else {
                out.insert(out.end(), m_from.utf8(byte), m_from.utf8(byte) + m_from.utf8Length(byte));
            }
        }
        return out != content;
    }

private:
    const SingleByteCharset &m_from;
    const SingleByteCharset *m_to;  // nullptr: UTF-8
};

class StripBom : public Work
{
public:
    bool convert(const std::vector<char> &content, std::vector<char> &out, bool &) override
    {
        if (content.size() < 3 || std::memcmp(content.data(), "\xEF\xBB\xBF", 3) != 0)
            return false;
        out.assign(content.begin() + 3, content.end());
        return true;
    }
};

void processFile(const std::string &path, Work &work, Counts &counts)
{
    ++counts.files;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat before;
    if (fd < 0 || ::fstat(fd, &before) != 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
        ++counts.failed;
        if (fd >= 0)
            ::close(fd);
        return;
    }
    std::vector<char> content;
    std::vector<char> out;
    bool refused = false;
    if (!readAll(fd, content, before.st_size)) {
        std::fprintf(stderr, "%s: can't read\n", path.c_str());
        ++counts.failed;
    } else if (work.convert(content, out, refused)) {
        if (rewrite(fd, out.data(), out.size(), before)) {
            ++counts.changed;
        } else {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
            ++counts.failed;
        }
    } else if (refused) {
        ++counts.refused;
    }
    ::close(fd);
}

// Reads the beginning of a file, as a preview does; the bytes themselves are left unexamined.
void readBeginning(const std::string &path, Counts &counts)
{
    ++counts.files;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
        ++counts.failed;
        return;
    }
    static char buffer[64 * 1024];
    ssize_t got;
    do
        got = ::read(fd, buffer, sizeof buffer);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
        ++counts.failed;
    }
    ::close(fd);
}

// Calls `onFile` with each regular file below `folder` (symbolic links are not followed), the
// files of a folder before those of its subfolders.
void walk(const std::string &folder, const std::function<void(const std::string &path, const char *name)> &onFile,
          Counts &counts)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) {
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), std::strerror(errno));
        ++counts.failed;
        return;
    }
    std::vector<std::string> below;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        const std::string path = folder + '/' + name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::lstat(path.c_str(), &st) != 0)
                continue;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
        }
        if (type == DT_DIR)
            below.push_back(path);
        else if (type == DT_REG)
            onFile(path, name);
    }
    ::closedir(dir);
    for (const std::string &path : below)
        walk(path, onFile, counts);
}

int usage()
{
    std::fprintf(stderr,
                 "usage: bare-batch recode FROM TO DIR... | bare-batch strip-bom DIR... | bare-batch preview MASK "
                 "DIR... | bare-batch big FROM FILE | bare-batch failing N LOG\n");
    return 2;
}

int bigFile(const SingleByteCharset &from, const char *path)
{
    timespec start;
    timespec end;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    struct stat before;
    if (fd < 0 || ::fstat(fd, &before) != 0)
        return 1;
    std::vector<char> piece(4 << 20);
    // The check: every byte defined in the source charset.
    for (;;) {
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got < 0)
            return 1;
        if (got == 0)
            break;
        for (ssize_t i = 0; i < got; ++i) {
            if (!from.isDefined(uchar(piece[size_t(i)])))
                return 1;
        }
    }
    // The copy aside, made by the system.
    const std::string copyPath = std::string(path) + ".bare-copy";
    const int copy = ::open(copyPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (copy < 0)
        return 1;
    off_t in = 0;
    while (in < before.st_size) {
        const ssize_t moved = ::copy_file_range(fd, &in, copy, nullptr, size_t(before.st_size - in), 0);
        if (moved <= 0)
            return 1;
    }
    // The rewrite from the copy, in 1 MiB pieces.
    std::vector<char> out;
    piece.resize(1 << 20);
    off_t read = 0;
    off_t written = 0;
    while (read < before.st_size) {
        const ssize_t got = ::pread(copy, piece.data(), piece.size(), read);
        if (got <= 0)
            return 1;
        read += got;
        // Four bytes copied per byte, of which its length are kept: the output has room for it.
        out.resize(size_t(got) * 4);
        char *to = out.data();
        for (ssize_t i = 0; i < got; ++i) {
            const uchar byte = uchar(piece[size_t(i)]);
            std::memcpy(to, from.utf8(byte), 4);
            to += from.utf8Length(byte);
        }
        const size_t length = size_t(to - out.data());
        if (!writeAll(fd, out.data(), length, written))
            return 1;
        written += off_t(length);
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (::ftruncate(fd, written) != 0 || ::futimens(fd, times) != 0)
        return 1;
    ::close(fd);
    ::close(copy);
    ::unlink(copyPath.c_str());
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    std::printf("seconds %.3f\n", double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9);
    return 0;
}

// One pass of the failing floor: `withTexts` also does the texts' work a batch does, in plain
// C++: the reason and the log line of each file built, and the reason kept by the file's path
// for its row.
double failingPass(const std::vector<std::string> &paths, int log, const char *logPath, bool withTexts)
{
    const std::string reasonStart = "не удалось прочитать файл: ";
    const std::string lineStart = "Не удалось перекодировать файл ";
    std::unordered_map<std::string, std::string> reasons;
    reasons.reserve(paths.size());
    std::string line(229, 'x');
    line += '\n';
    char stamp[32] = "";
    time_t stampedSecond = -1;
    struct stat st;
    timespec start;
    timespec end;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    timespec checked = start;
    for (const std::string &path : paths) {
        timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const bool checkLog = (now.tv_sec - checked.tv_sec) * 1000000000L + (now.tv_nsec - checked.tv_nsec) > 50000000L;
        if (checkLog)
            checked = now;
        if (::stat(path.c_str(), &st) == 0 || (checkLog && ::stat(logPath, &st) != 0))
            return -1;
        if (withTexts) {
            const std::string reason = reasonStart + "Нет такого файла или каталога";
            const time_t second = time(nullptr);
            if (second != stampedSecond) {
                struct tm parts;
                std::strftime(stamp, sizeof stamp, "[%Y-%m-%d %H:%M:%S] ", gmtime_r(&second, &parts));
                stampedSecond = second;
            }
            line.assign(stamp);
            line += lineStart;
            line += path;
            line += ": ";
            line += reason;
            line += '\n';
            reasons.emplace(path, reason);
        }
        if (::write(log, line.data(), line.size()) != ssize_t(line.size()))
            return -1;
    }
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

int failingBatch(long count, const char *logPath)
{
    const int log = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0)
        return 1;
    std::vector<std::string> paths;
    char path[64];
    for (long i = 0; i < count; ++i) {
        std::snprintf(path, sizeof path, "/nonexistent-velquin-floor/%06ld.txt", i);
        paths.emplace_back(path);
    }
    const double calls = failingPass(paths, log, logPath, false);
    const double withTexts = failingPass(paths, log, logPath, true);
    ::close(log);
    if (calls < 0 || withTexts < 0)
        return 1;
    std::printf("seconds %.3f\nwith_texts_seconds %.3f\n", calls, withTexts);
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return usage();
    const std::string mode = argv[1];
    if (mode == "failing")
        return argc == 4 ? failingBatch(std::atol(argv[2]), argv[3]) : usage();
    if (mode == "big") {
        const SingleByteCharset *from = argc == 4 ? SingleByteCharset::forName(QString::fromLatin1(argv[2])) : nullptr;
        return from ? bigFile(*from, argv[3]) : usage();
    }
    std::unique_ptr<Work> work = std::make_unique<StripBom>();
    int first = 2;
    if (mode == "recode") {
        if (argc < 5)
            return usage();
        const SingleByteCharset *from = SingleByteCharset::forName(QString::fromLatin1(argv[2]));
        const SingleByteCharset *to = SingleByteCharset::forName(QString::fromLatin1(argv[3]));
        if (!from || (!to && std::strcmp(argv[3], "utf-8") != 0)) {
            std::fprintf(stderr, "bare-batch: FROM must be a single-byte charset, TO one or utf-8\n");
            return 2;
        }
        work = std::make_unique<Recode>(*from, to);
        first = 4;
    } else if (mode == "preview") {
        if (argc < 4)
            return usage();
        first = 3;
    } else if (mode != "strip-bom") {
        return usage();
    }
    Counts counts;
    std::function<void(const std::string &, const char *)> onFile = [&](const std::string &path, const char *) {
        processFile(path, *work, counts);
    };
    if (mode == "preview") {
        const char *mask = argv[2];
        onFile = [&counts, mask](const std::string &path, const char *name) {
            if (::fnmatch(mask, name, FNM_CASEFOLD) == 0)
                readBeginning(path, counts);
        };
    }
    for (int i = first; i < argc; ++i)
        walk(argv[i], onFile, counts);
    std::printf("files %ld changed %ld refused %ld\n", counts.files, counts.changed, counts.refused);
    return counts.failed ? 1 : 0;
}
