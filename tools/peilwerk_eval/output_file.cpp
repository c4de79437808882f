#include "tools/peilwerk_eval/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "tools/sensor_sim/file_access.h"

namespace {

#ifdef _WIN32
// Windows has no inode numbers to compare and no links to resolve: two names
// are the same file when their full paths agree, letter case aside.
std::string resolvedName(const std::string& path) {
    std::string name = fullName(path);
    if (name.empty())
        return path;
    for (char& c : name)
        c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

bool sameInode(const std::string&, const std::string&) {
    return false;
}
#else
// The absolute name of a file: its own when it is there (links resolved),
// else its folder's and its last part.
std::string resolvedName(const std::string& path) {
    std::string name = fullName(path);
    if (!name.empty())
        return name;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    name = fullName(dir);
    return name.empty() ? path : name + "/" + last;
}

bool sameInode(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
#endif

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    return sameInode(a, b) || resolvedName(a) == resolvedName(b);
}

bool OutputFile::open(const std::string& path) {
    discard();
    if (path.empty())
        return true;
    path_ = path;
    OutputTarget target = resolveOutput(path);
    if (target.kind == OutputKind::kDirectory) {
        std::fprintf(stderr, "peilwerk_eval: %s: is a directory\n", path.c_str());
        return false;
    }
    int fd = target.fd;
    if (target.kind == OutputKind::kFile) {
        fd = createBeside(target.name, temp_);
        if (fd < 0)
            temp_.clear();
    }
    if (fd < 0) {
        std::fprintf(stderr, "peilwerk_eval: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    target_ = target.name;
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
    if (!replaceFile(temp_, target_)) {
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
        removeFile(temp_);
    temp_.clear();
}
