#include "tools/sensor_sim/file_access.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include <cerrno>
#include <cstdio>

#ifdef _WIN32

namespace {

std::wstring wideFromUtf8(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                            length);
    return wide;
}

int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

// "\\?\C:\x" as "C:\x", "\\?\UNC\host\x" as "\\host\x".
const wchar_t* withoutLongPrefix(wchar_t* path) {
    if (wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0) {
        path[6] = L'\\';
        return path + 6;
    }
    return wcsncmp(path, L"\\\\?\\", 4) == 0 ? path + 4 : path;
}

}  // namespace

std::string utf8FromWide(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return std::string();
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], length, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

int openFile(const std::string& path, int flags, int mode) {
    return _wopen(wideFromUtf8(path).c_str(), flags, mode);
}

OutputTarget resolveOutput(const std::string& path) {
    OutputTarget target;
    target.name = path;
    const std::wstring wide = wideFromUtf8(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        target.kind = OutputKind::kDirectory;
        return target;
    }
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return target;  // none yet, or one the rename will name the trouble of
    if (GetFileType(file) == FILE_TYPE_DISK) {
        // A link is opened as the file it names: that file is the one to
        // write beside and rename onto, and the link stays.
        wchar_t final[32768];
        const DWORD length = GetFinalPathNameByHandleW(file, final, 32768, VOLUME_NAME_DOS);
        CloseHandle(file);
        if (length > 0 && length < 32768)
            target.name = utf8FromWide(withoutLongPrefix(final));
        return target;
    }
    target.kind = OutputKind::kStraight;
    target.fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (target.fd < 0) {
        CloseHandle(file);
        errno = EIO;
    }
    return target;
}

int createBeside(const std::string& path, std::string& temp) {
    // As mkstemp does: a name nobody has, made with O_EXCL.
    const unsigned seed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
    for (unsigned k = 0; k < 1000; ++k) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%06x", (seed + k * 40503u) & 0xFFFFFF);
        temp = path + suffix;
        const int fd = openFile(temp, O_WRONLY | O_CREAT | O_EXCL | O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// rename does not replace an existing file there.
bool replaceFile(const std::string& from, const std::string& to) {
    if (MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING))
        return true;
    errno = errnoOf(GetLastError());
    return false;
}

bool removeFile(const std::string& path) {
    return _wunlink(wideFromUtf8(path).c_str()) == 0;
}

std::string fullName(const std::string& path) {
    wchar_t* full = _wfullpath(nullptr, wideFromUtf8(path).c_str(), 0);
    if (!full)
        return std::string();
    const std::string name = utf8FromWide(full);
    free(full);
    return name;
}

#else

namespace {

// The folder of a name, with its slash; "" for a name in the current one.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where a chain of links ends; as many links as the system itself follows.
std::string linkEnd(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), &to[0], to.size());
        if (n <= 0 || static_cast<size_t>(n) >= to.size())
            return path;
        to.resize(static_cast<size_t>(n));
        path = to[0] == '/' ? to : folderOf(path) + to;
    }
    return path;
}

}  // namespace

int openFile(const std::string& path, int flags, int mode) {
    return ::open(path.c_str(), flags, mode);
}

OutputTarget resolveOutput(const std::string& path) {
    OutputTarget target;
    target.name = linkEnd(path);
    struct stat st;
    if (stat(target.name.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return target;
    if (S_ISDIR(st.st_mode)) {
        target.kind = OutputKind::kDirectory;
        return target;
    }
    target.kind = OutputKind::kStraight;
    target.fd = ::open(target.name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    return target;
}

int createBeside(const std::string& path, std::string& temp) {
    temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0)
        return -1;
    // mkstemp keeps the file to its owner; the output gets what a plain
    // create would give it.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

bool replaceFile(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

std::string fullName(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    const std::string name = resolved;
    free(resolved);
    return name;
}

#endif
