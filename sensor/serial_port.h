#pragma once

#include <windows.h>

#include <cstdint>

// The serial line to the sensor, opened by a zero-based port index (0 is
// COM1) with its receive buffer emptied, fixed framing (8N1, binary, no flow
// control, DTR and RTS off) and a 100 ms bound on every read and write call.
// Every shortfall writes its own log line; callers compare the returned
// count with what they asked for.
class SerialPort {
  public:
    static constexpr uint32_t kFailed = 0xFFFFFFFF;
    // The rate every open starts at: the sensor's own after its power-on.
    static constexpr uint32_t kOpeningBaudRate = 19200;

    SerialPort() = default;
    ~SerialPort() { closePort(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // flags go to the open call unchanged; the worker passes 0 (synchronous).
    bool openPort(unsigned index, DWORD flags);
    // openPort with flags 0 and without the line of a port that is not there,
    // for a port tried again and again while its device is away.
    bool reopenPort(unsigned index);
    // True only when the port reads back the rate it was given.
    bool setBaudRate(uint32_t rate);
    // Both return the bytes transferred, or kFailed when the call failed.
    uint32_t readExact(void* buffer, uint32_t count);
    uint32_t writeExact(const void* buffer, uint32_t count);
    // readExact for bytes that may need longer on the line than the usual
    // bound: it waits as long as count bytes take at the rate set, on top of
    // the usual 100 ms, so that a long block at a slow rate comes whole.
    uint32_t readSized(void* buffer, uint32_t count);
    // readExact that logs no line when nothing at all came: a silence that
    // the caller tells of in its own words.
    uint32_t readUnlessSilent(void* buffer, uint32_t count);
    // The line a read that got `done` of `count` bytes logs.
    static void logShortRead(uint32_t done, uint32_t count);
    // readSized without a log line, for an answer that is only dropped.
    uint32_t readSilently(void* buffer, uint32_t count);
    // Reads and drops what still arrives until the line has been quiet for a
    // moment (at most a few hundred milliseconds, or until a stop is
    // requested), so that a purge after it finds nothing more on its way.
    void dropUntilQuiet();
    // Aborts pending transfers and empties both driver buffers.
    void purgePort();
    void closePort();

    bool isOpen() const { return handle_ != nullptr; }
    // The system's error code once a call has shown the device gone (an
    // adapter pulled out, its terminal closed), 0 while the line is there or
    // has only timed out. Kept until the port is opened or closed again.
    DWORD lostError() const { return lostError_; }
    // The rate the line runs at, 0 while closed.
    uint32_t baudRate() const { return rate_; }
    // Borrowed: the port still owns and closes it.
    HANDLE borrowHandle() const { return handle_; }

  private:
    uint32_t readSizedQuietly(void* buffer, uint32_t count, bool& failed);
    bool open(unsigned index, DWORD flags, bool report);
    void noteFailedCall();
    void noteEmptyRead(DWORD done);

    HANDLE handle_ = nullptr;
    uint32_t rate_ = 0;  // as the port read it back, 0 while closed
    DWORD lostError_ = 0;
};

// The one port of the program; only the acquisition worker opens and uses it.
// A handle still held at process exit is closed by the static clean-up.
extern SerialPort sensorPort;
