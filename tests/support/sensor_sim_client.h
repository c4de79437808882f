#pragma once

// Lets a test drive the sensor simulator that tests/sensor/with_sensor_sim.sh
// started for it: the COM port its pseudo-terminal is linked as, the control
// FIFO and the status file. Works natively and under Wine, where the Unix
// paths are reached through drive Z:.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace simclient {

inline std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A Unix path as this process opens it.
inline std::string localPath(const std::string& unixPath) {
#ifdef _WIN32
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
#else
    return unixPath;
#endif
}

// True when a simulator was started for this test program.
inline bool available() {
    return !env("PW_SENSOR_SIM_CTL").empty();
}

// One-based COM number of the simulator's port; portIndex() is what
// openPort and the settings record take.
inline unsigned comNumber() {
    return static_cast<unsigned>(std::atoi(env("PW_SENSOR_SIM_PORT").c_str()));
}
inline unsigned portIndex() {
    return comNumber() - 1;
}

// Sends one control command (see tools/sensor_sim/README.md). The simulator
// reads its control FIFO after each read of the serial line and before it
// answers, so a command sent here is in force for every request written after
// this returns.
inline bool send(const std::string& command) {
    std::string line = command + "\n";
    std::string path = localPath(env("PW_SENSOR_SIM_CTL"));
#ifdef _WIN32
    HANDLE fifo = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (fifo == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(fifo, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(fifo);
    return ok && written == line.size();
#else
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    ssize_t written = write(fd, line.data(), line.size());
    close(fd);
    return written == static_cast<ssize_t>(line.size());
#endif
}

// A counter from the status file ("requests", "blocks", "baud"); -1 when the
// file or the name is missing.
inline long long counter(const char* name) {
    FILE* f = std::fopen(localPath(env("PW_SENSOR_SIM_STATUS")).c_str(), "r");
    if (!f)
        return -1;
    char key[32];
    long long value = 0;
    long long found = -1;
    while (std::fscanf(f, "%31s %lld", key, &value) == 2) {
        if (std::strcmp(key, name) == 0)
            found = value;
    }
    std::fclose(f);
    return found;
}

#ifdef _WIN32
// Polls a counter until it reaches `atLeast`; false after the deadline.
inline bool waitForCounter(const char* name, long long atLeast, DWORD timeoutMs = 5000) {
    DWORD start = GetTickCount();
    while (counter(name) < atLeast) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(5);
    }
    return true;
}
#endif

}  // namespace simclient
