#include "tools/peilwerk_eval/output_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

#ifdef _WIN32
// Windows has no inode numbers to compare and no links to resolve: two names
// are the same file when their full paths agree, letter case aside.
std::string resolvedName(const std::string& path) {
    char* full = _fullpath(nullptr, path.c_str(), 0);
    if (!full)
        return path;
    std::string name = full;
    free(full);
    for (char& c : name)
        c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

bool sameInode(const struct stat&, const struct stat&) {
    return false;
}

// rename does not replace an existing file there.
bool replaceFile(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

void giveCreateMode(int) {}
#else
// The absolute name of a file: its own when it is there (links resolved),
// else its folder's and its last part.
std::string resolvedName(const std::string& path) {
    std::string name;
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        name = resolved;
        free(resolved);
        return name;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (char* resolved = realpath(dir.c_str(), nullptr)) {
        name = std::string(resolved) + "/" + last;
        free(resolved);
        return name;
    }
    return path;
}

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool replaceFile(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

// mkstemp keeps the file to its owner; the output gets what a plain create
// would give it.
void giveCreateMode(int fd) {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}
#endif

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sameInode(sa, sb))
        return true;
    return resolvedName(a) == resolvedName(b);
}

bool OutputFile::open(const std::string& path) {
    discard();
    if (path.empty())
        return true;
    path_ = path;
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        std::fprintf(stderr, "peilwerk_eval: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    giveCreateMode(fd);
    temp_ = temp;
    file_ = fdopen(fd, "wb");
    if (!file_) {
        std::fprintf(stderr, "peilwerk_eval: %s: %s\n", path.c_str(), std::strerror(errno));
        close(fd);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::finish() {
    if (!file_)
        return true;
    errno = 0;
    bool written = std::fflush(file_) == 0;
    const int error = errno;
    written = std::ferror(file_) == 0 && written;
    written = std::fclose(file_) == 0 && written;
    file_ = nullptr;
    if (!written) {
        const std::string reason = error != 0 ? std::string(": ") + std::strerror(error) : "";
        std::fprintf(stderr, "peilwerk_eval: %s: write failed%s; the file is not written\n",
                     path_.c_str(), reason.c_str());
        discard();
        return false;
    }
    return true;
}

bool OutputFile::commit() {
    if (temp_.empty())
        return true;
    if (!replaceFile(temp_, path_)) {
        std::fprintf(stderr, "peilwerk_eval: %s: %s\n", path_.c_str(), std::strerror(errno));
        discard();
        return false;
    }
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty())
        unlink(temp_.c_str());
    temp_.clear();
}
