#include "tools/sensor_sim/device_line.h"

// The kernel's termios2 takes arbitrary rates (74880, 320400 baud); glibc's
// termios.h would clash with these definitions, so this file uses the
// kernel's alone.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void makeRaw(struct termios2& tio) {
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

}  // namespace

int openDeviceLine(const std::string& path, uint32_t baud, bool report) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (report)
            std::fprintf(stderr, "sensor_sim: %s: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    struct termios2 tio;
    if (ioctl(fd, TCGETS2, &tio) != 0) {
        if (report)
            std::fprintf(stderr, "sensor_sim: %s is no serial line: %s\n", path.c_str(),
                         std::strerror(errno));
        close(fd);
        return -1;
    }
    makeRaw(tio);
    if (ioctl(fd, TCSETS2, &tio) != 0 || !setDeviceRate(fd, baud)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool setDeviceRate(int fd, uint32_t baud) {
    struct termios2 tio;
    // TCSETSW2 waits until what was written has left at the old rate.
    bool ok = ioctl(fd, TCGETS2, &tio) == 0;
    if (ok) {
        tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
        tio.c_cflag |= BOTHER;
        tio.c_ispeed = baud;
        tio.c_ospeed = baud;
        ok = ioctl(fd, TCSETSW2, &tio) == 0;
    }
    if (!ok)
        std::fprintf(stderr, "sensor_sim: the device refuses %u baud: %s\n", baud,
                     std::strerror(errno));
    return ok;
}

uint32_t deviceRate(int fd) {
    struct termios2 tio;
    return ioctl(fd, TCGETS2, &tio) == 0 ? tio.c_ospeed : 0;
}
