#include "sensor/serial_port.h"

#include <cwchar>

#include "common/log_line.h"
#include "common/killable_stretch.h"
#include "common/stop_request.h"

SerialPort sensorPort;

namespace {

constexpr DWORD kTransferTimeoutMs = 100;
// An answer comes as one stream; a gap this long means it has ended. A
// USB adapter hands its bytes on at least every 16 ms.
constexpr DWORD kQuietMs = 20;
// Longer than the largest answer the 100 ms read bound lets through; a line
// that never falls quiet is purged after this all the same.
constexpr DWORD kDrainLimitMs = 300;
// Ten bit times a byte: start bit, eight data bits, stop bit.
constexpr uint64_t kBitsPerByte = 10;

// Only the total constants count: each call returns within readMs with
// whatever arrived, however many bytes were asked for.
bool setTimeouts(HANDLE port, DWORD readMs) {
    COMMTIMEOUTS timeouts = {};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = readMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kTransferTimeoutMs;
    return SetCommTimeouts(port, &timeouts) != FALSE;
}

}  // namespace

bool SerialPort::openPort(unsigned index, DWORD flags) {
    return open(index, flags, true);
}

bool SerialPort::reopenPort(unsigned index) {
    return open(index, 0, false);
}

bool SerialPort::open(unsigned index, DWORD flags, bool report) {
    closePort();
    // The \\.\ form is the only one that reaches COM10 and above.
    // An index too large for the buffer must not open the port its cut-off
    // number names.
    wchar_t path[16];
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (swprintf(path, 16, L"\\\\.\\COM%u", index + 1) > 0) {
        handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags,
                             nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        if (report) {
            logLine(
                "COM%u l\xe4sst sich nicht \xf6"
                "ffnen!",
                index + 1);
        }
        return false;
    }
    handle_ = handle;
    // A real port starts each open empty; a pseudo-terminal keeps what was
    // sent to it before, which would be taken for the first answer. Only the
    // receive side: what this handle sends has not begun.
    PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR);
    if (!setBaudRate(SerialPort::kOpeningBaudRate))
        return false;
    return setTimeouts(handle_, kTransferTimeoutMs);
}

bool SerialPort::setBaudRate(uint32_t rate) {
    DCB dcb = {};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(handle_, &dcb))
        return false;
    dcb.BaudRate = rate;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    // Wine takes any rate without complaint but gives a Linux terminal only
    // the rates Linux has a constant for, and runs the others at 38400: what
    // the port reads back is what the line runs at.
    DCB applied = {};
    applied.DCBlength = sizeof(applied);
    if (!SetCommState(handle_, &dcb) || !GetCommState(handle_, &applied) ||
        applied.BaudRate != rate) {
        logLine("Kann Baudrate %u nicht setzen!", rate);
        return false;
    }
    rate_ = rate;
    return true;
}

// While a transfer waits for the line the worker holds no lock of the heap or
// the run-time library, so a forced end may catch it there.
static BOOL transfer(BOOL (*call)(HANDLE, void*, DWORD, DWORD*),
                     HANDLE port,
                     void* buffer,
                     DWORD count,
                     DWORD* done) {
    KillableStretch killable;
    return call(port, buffer, count, done);
}

static BOOL readCall(HANDLE port, void* buffer, DWORD count, DWORD* done) {
    return ReadFile(port, buffer, count, done, nullptr);
}

static BOOL writeCall(HANDLE port, void* buffer, DWORD count, DWORD* done) {
    return WriteFile(port, buffer, count, done, nullptr);
}

// A synchronous transfer that runs out of time returns with what it moved,
// with success; a transfer that fails on an open handle has lost its device
// (Wine fails a write to a closed terminal with ERROR_NOT_READY, 21).
void SerialPort::noteFailedCall() {
    const DWORD error = GetLastError();
    if (handle_ && lostError_ == 0)
        lostError_ = error != 0 ? error : ERROR_GEN_FAILURE;
}

// Wine reads a closed terminal as a line that stays quiet: the read returns
// empty after its time-out, with success. The line's own state tells the two
// apart: ClearCommError fails on a device that is gone (ERROR_NOT_READY under
// Wine) and succeeds on a quiet one.
void SerialPort::noteEmptyRead(DWORD done) {
    if (done != 0 || !handle_ || lostError_ != 0)
        return;
    DWORD errors = 0;
    COMSTAT status = {};
    if (!ClearCommError(handle_, &errors, &status))
        noteFailedCall();
}

uint32_t SerialPort::readExact(void* buffer, uint32_t count) {
    DWORD done = 0;
    if (!transfer(readCall, handle_, buffer, count, &done)) {
        noteFailedCall();
        logLine("Failed to %s data.", "read");
        return kFailed;
    }
    if (done < count) {
        noteEmptyRead(done);
        logShortRead(done, count);
    }
    return done;
}

// Changing the bound costs a round trip to the driver (about 0.1 ms under
// Wine), so the usual bound is tried first: almost every block is whole
// within it. Only bytes still coming when it ran out are waited for, as
// long as the rest of the count takes at the rate set, up to the bound
// sized for the whole count.
uint32_t SerialPort::readSizedQuietly(void* buffer, uint32_t count, bool& failed) {
    failed = false;
    const DWORD start = GetTickCount();
    DWORD done = 0;
    if (!transfer(readCall, handle_, buffer, count, &done)) {
        noteFailedCall();
        failed = true;
        return 0;
    }
    if (done == count || done == 0 || rate_ == 0) {
        if (done < count)
            noteEmptyRead(done);
        return done;
    }
    const uint64_t lineMs = (count * kBitsPerByte * 1000 + rate_ - 1) / rate_;
    const DWORD bound = kTransferTimeoutMs + static_cast<DWORD>(lineMs);
    const DWORD spent = GetTickCount() - start;
    if (spent >= bound || !setTimeouts(handle_, bound - spent))
        return done;
    DWORD more = 0;
    const BOOL ok =
        transfer(readCall, handle_, static_cast<uint8_t*>(buffer) + done, count - done, &more);
    if (!ok)
        noteFailedCall();
    // Failing here leaves the longer bound: the next read then waits longer
    // for a silent sensor, but still ends.
    setTimeouts(handle_, kTransferTimeoutMs);
    if (!ok) {
        failed = true;
        return 0;
    }
    return done + more;
}

uint32_t SerialPort::readSized(void* buffer, uint32_t count) {
    bool failed = false;
    const uint32_t done = readSizedQuietly(buffer, count, failed);
    if (failed) {
        logLine("Failed to %s data.", "read");
        return kFailed;
    }
    if (done < count)
        logShortRead(done, count);
    return done;
}

void SerialPort::logShortRead(uint32_t done, uint32_t count) {
    logLine("Partial %s, %u of %u bytes.", "read", static_cast<unsigned>(done), count);
}

uint32_t SerialPort::readUnlessSilent(void* buffer, uint32_t count) {
    DWORD done = 0;
    if (!transfer(readCall, handle_, buffer, count, &done)) {
        logLine("Failed to %s data.", "read");
        return kFailed;
    }
    if (done > 0 && done < count)
        logShortRead(done, count);
    return done;
}

uint32_t SerialPort::readSilently(void* buffer, uint32_t count) {
    bool failed = false;
    const uint32_t done = readSizedQuietly(buffer, count, failed);
    return failed ? kFailed : done;
}

uint32_t SerialPort::writeExact(const void* buffer, uint32_t count) {
    DWORD done = 0;
    if (!transfer(writeCall, handle_, const_cast<void*>(buffer), count, &done)) {
        noteFailedCall();
        logLine("Failed to %s data.", "write");
        return kFailed;
    }
    if (done < count)
        logLine("Partial %s, %u of %u bytes.", "write", static_cast<unsigned>(done), count);
    return done;
}

void SerialPort::dropUntilQuiet() {
    if (!handle_ || !setTimeouts(handle_, kQuietMs))
        return;
    uint8_t scratch[1024];
    const DWORD start = GetTickCount();
    while (stopRequested.load() == 0 && GetTickCount() - start < kDrainLimitMs) {
        DWORD done = 0;
        if (!transfer(readCall, handle_, scratch, sizeof(scratch), &done) || done == 0)
            break;
    }
    // Failing here leaves the short bound: reads then time out early and
    // say so in their own lines.
    setTimeouts(handle_, kTransferTimeoutMs);
}

void SerialPort::purgePort() {
    if (handle_)
        PurgeComm(handle_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

void SerialPort::closePort() {
    if (handle_)
        CloseHandle(handle_);
    handle_ = nullptr;
    rate_ = 0;
    lostError_ = 0;
}
