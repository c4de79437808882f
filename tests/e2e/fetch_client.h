#pragma once

// The simplest client of the sensor: it sets the rate and the I/Q selector
// and then does nothing but fetch blocks, one request at a time. Its block
// rate against the simulator is the bar the program's rate is measured by.
// Written from the wire format alone, so it shares none of the program's
// serial side; only the clock is the common one.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <vector>

#include "common/performance_clock.h"

namespace e2e {

class FetchClient {
  public:
    ~FetchClient() {
        if (port_ != INVALID_HANDLE_VALUE)
            CloseHandle(port_);
    }

    bool open(unsigned comNumber, uint32_t baud) {
        wchar_t path[32];
        std::swprintf(path, 32, L"\\\\.\\COM%u", comNumber);
        port_ =
            CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (port_ == INVALID_HANDLE_VALUE || !setRate(19200))
            return false;
        PurgeComm(port_, PURGE_RXABORT | PURGE_RXCLEAR);
        COMMTIMEOUTS t = {};
        t.ReadTotalTimeoutConstant = 100;
        t.WriteTotalTimeoutConstant = 100;
        const uint8_t setBaud[] = {0x02,
                                   0x49,
                                   static_cast<uint8_t>(baud >> 24),
                                   static_cast<uint8_t>(baud >> 16),
                                   static_cast<uint8_t>(baud >> 8),
                                   static_cast<uint8_t>(baud)};
        const uint8_t setSelector[] = {0x02, 0x41, 0, 0, 0, 1};
        uint8_t status = 0;
        if (!SetCommTimeouts(port_, &t) || !write(setBaud, sizeof setBaud))
            return false;
        Sleep(1);
        if (!setRate(baud))
            return false;
        Sleep(1);
        return write(setSelector, sizeof setSelector) && read(&status, 1) && status == 1;
    }

    // One block; false on any shortfall or a status other than success.
    bool fetch() {
        const uint8_t request = 0x03;
        uint8_t header[3];
        if (!write(&request, 1) || !read(header, 3) || header[0] != 1)
            return false;
        data_.resize(2u * ((header[1] << 8) | header[2]));
        return data_.empty() || read(data_.data(), static_cast<DWORD>(data_.size()));
    }

    // Blocks per second over `ms` of fetching, 0 when a fetch failed.
    double rate(DWORD ms) {
        const int64_t start = counterTicks();
        int64_t now = start;
        long blocks = 0;
        do {
            if (!fetch())
                return 0;
            ++blocks;
            now = counterTicks();
        } while (secondsBetween(start, now) * 1000 < ms);
        return static_cast<double>(blocks) / secondsBetween(start, now);
    }

  private:
    bool setRate(uint32_t baud) {
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(port_, &dcb))
            return false;
        dcb.BaudRate = baud;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fOutX = dcb.fInX = FALSE;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        return SetCommState(port_, &dcb) != FALSE;
    }
    bool write(const uint8_t* bytes, DWORD n) {
        DWORD done = 0;
        return WriteFile(port_, bytes, n, &done, nullptr) && done == n;
    }
    // A long block takes longer than one read's 100 ms on the line: the
    // read goes on while bytes come.
    bool read(uint8_t* bytes, DWORD n) {
        DWORD got = 0;
        while (got < n) {
            DWORD done = 0;
            if (!ReadFile(port_, bytes + got, n - got, &done, nullptr) || done == 0)
                return false;
            got += done;
        }
        return true;
    }

    HANDLE port_ = INVALID_HANDLE_VALUE;
    std::vector<uint8_t> data_;
};

}  // namespace e2e
