#pragma once

// A small memory file system that a test can fill to see what a full disk
// does to a writer. Mounting one takes root; elsewhere mounted() is false and
// the test says it is skipped.

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SmallDisk {
  public:
    explicit SmallDisk(const char* size) {
        dir_ = testing::TempDir() + "pw_small_disk_" + std::to_string(getpid());
        mkdir(dir_.c_str(), 0700);
        const std::string options = std::string("size=") + size;
        mounted_ = geteuid() == 0 && mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            umount(dir_.c_str());
        rmdir(dir_.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    // The names of the files in it.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            }
            closedir(d);
        }
        return names;
    }

  private:
    std::string dir_;
    bool mounted_ = false;
};
