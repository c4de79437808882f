#pragma once

// The tools' file calls for both of their builds, on names in UTF-8. On
// Windows a name goes to the system's wide calls, so that a file named
// outside the ANSI code page ("Ωmega ł.pwrec") opens as it does natively,
// and the C runtime would translate line ends in a file opened without
// O_BINARY; it knows neither close-on-exec nor non-blocking opens, and the
// tools start no programs there and read no FIFOs, so those are moot.

#include <fcntl.h>

#include <string>

#ifdef _WIN32
constexpr int kOpenBinary = O_BINARY;
constexpr int kOpenCloseOnExec = 0;
constexpr int kOpenNonBlocking = 0;
#else
constexpr int kOpenBinary = 0;
constexpr int kOpenCloseOnExec = O_CLOEXEC;
constexpr int kOpenNonBlocking = O_NONBLOCK;
#endif

// open(2) on a UTF-8 name; -1 with errno set on failure.
int openFile(const std::string& path, int flags, int mode = 0666);

// What an output's name stands for, links followed to the end (even to a
// file not there yet).
enum class OutputKind {
    kFile,      // a regular file or none yet: written beside and renamed
    kStraight,  // a FIFO, a device, a pipe: written straight, never replaced
    kDirectory,
};

struct OutputTarget {
    OutputKind kind = OutputKind::kFile;
    std::string name;  // the file a link leads to; the name itself otherwise
    int fd = -1;       // kStraight: open for writing, -1 with errno on failure
};

// Windows tells a device or a pipe from a file only by opening it, and takes
// a pipe with that open, so a straight output comes open.
OutputTarget resolveOutput(const std::string& path);

// A new file beside `path`, named after it, for writing; its name in
// `temp`. -1 with errno set on failure.
int createBeside(const std::string& path, std::string& temp);

// Puts `from` in place of `to`, replacing a file that is there.
bool replaceFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);

// The absolute name, in the system's spelling (links resolved where the
// system has them; Windows: letters as given); empty when it has none.
std::string fullName(const std::string& path);

#ifdef _WIN32
// Windows hands a program its arguments in UTF-16: the same text in UTF-8.
std::string utf8FromWide(const wchar_t* text);
#endif
