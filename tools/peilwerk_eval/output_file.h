#pragma once

// The evaluator's files: outputs that appear under their name only when
// they were written whole, and the check that no output names an input or
// another output.

#include <cstdio>
#include <string>

// An output written beside its final name and renamed to it once complete,
// so that a failure (a full disk) leaves no partial file under that name,
// and a file that was there stays as it was. A link is followed to the file
// it names, which is written so; a name that is no file (a FIFO, a device,
// a pipe) is written straight, as a shell's redirection would.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Nothing to do for an empty path; on failure it says why.
    bool open(const std::string& path);
    std::FILE* get() const { return file_; }
    // Writes out what is buffered and closes the file; false, with a line,
    // when a write failed.
    bool finish();
    // Puts the finished file under its name.
    bool commit();

  private:
    void discard();

    std::FILE* file_ = nullptr;
    std::string path_;    // as the user gave it, for the messages
    std::string target_;  // where a link leads
    std::string temp_;    // the file beside the target; empty when straight
};

// True when both name one file, whether it is there yet or not: the same
// file when both exist, else the same name once the folders are resolved.
bool sameFile(const std::string& a, const std::string& b);
