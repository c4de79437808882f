// A stand-in for the radar sensor on a pseudo-terminal: test and demonstration
// equipment for the sensor link. See README.md for the options and the
// control commands.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "device_line.h"
#include "line_tap.h"
#include "recording.h"
#include "sensor_model.h"
#include "usb_adapter.h"

namespace {

volatile sig_atomic_t stopSignal = 0;

void onSignal(int) {
    stopSignal = 1;
}

struct Options {
    std::string link;
    std::string control;
    std::string status;
    std::string record;
    std::string replay;
    std::string device;
    bool replace = false;       // a recording may empty a file that is there
    bool modelOptions = false;  // tones, faults and the like, which a device has not
};

void usage() {
    std::fputs(
        "usage: sensor_sim [--link PATH] [--control FIFO] [--status FILE] [--samples N]\n"
        "                  [--i TONE] [--q TONE] [--drift DEG] [--pace line|instant]\n"
        "                  [--seed N] [--answer HEX]... [--script FILE] [-c COMMAND]...\n"
        "                  [--adapter-latency MS]\n"
        "                  [--record FILE [--replace]] [--replay FILE]\n"
        "       sensor_sim --device PATH [--link PATH] [--control FIFO] [--status FILE]\n"
        "                  [--record FILE [--replace]]\n"
        "TONE: bins=F|cycles=F,amp=A,phase=DEG,dc=D,noise=SIGMA\n",
        stderr);
}

double nowSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

void sleepSeconds(double seconds) {
    if (seconds <= 0)
        return;
    timespec t;
    t.tv_sec = static_cast<time_t>(seconds);
    t.tv_nsec = static_cast<long>((seconds - static_cast<double>(t.tv_sec)) * 1e9);
    while (nanosleep(&t, &t) != 0 && errno == EINTR && !stopSignal) {
    }
}

// Owns the master end of the pseudo-terminal and, only while it chokes the
// line, a slave end of its own. Otherwise nobody but the program holds the
// slave, so the master sees the program close its port (a hang-up) and the
// simulator can drop what the program never read, as an adapter does when
// its port is closed.
class Pty {
  public:
    ~Pty() { close(); }

    bool open() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return fail("posix_openpt");
        const char* name = ptsname(master_);
        if (!name)
            return fail("ptsname");
        path_ = name;
        // Raw, or the line discipline would echo every answer back to us;
        // the setting stays with the pty when the slave is closed.
        int slave = openSlave();
        if (slave < 0)
            return fail("open slave");
        termios tio;
        bool raw = tcgetattr(slave, &tio) == 0;
        cfmakeraw(&tio);
        raw = raw && tcsetattr(slave, TCSANOW, &tio) == 0;
        ::close(slave);
        if (!raw)
            return fail("tcsetattr");
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        return true;
    }

    void close() {
        release();
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    // True while some process holds the slave end open.
    bool held() const {
        if (master_ < 0)
            return false;
        pollfd p = {master_, POLLIN, 0};
        return poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
    }

    // Requests the program sent before it closed the port and that were not
    // taken off the line yet: a sensor would have answered them into the
    // closed port, so they must not be answered to the next opener.
    void dropUntaken() { tcflush(master_, TCIFLUSH); }

    // Appends what the program wrote and the master has not read yet.
    void takeWaiting(Bytes& into) {
        uint8_t buffer[4096];
        ssize_t n;
        while ((n = ::read(master_, buffer, sizeof(buffer))) > 0)
            into.insert(into.end(), buffer, buffer + n);
    }

    // Bytes sent towards the program that it has not read yet are dropped.
    void dropUnread() {
        int slave = openSlave();
        if (slave < 0)
            return;
        tcflush(slave, TCIFLUSH);
        ::close(slave);
    }

    // A slave end of our own, non-blocking; -1 when it cannot be had.
    int hold() {
        if (held_ < 0)
            held_ = openSlave();
        return held_;
    }

    void release() {
        if (held_ >= 0)
            ::close(held_);
        held_ = -1;
    }

    int master() const { return master_; }
    bool isOpen() const { return master_ >= 0; }
    const std::string& path() const { return path_; }

  private:
    int openSlave() const { return ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK); }

    bool fail(const char* what) {
        std::perror(what);
        close();
        return false;
    }

    int master_ = -1;
    int held_ = -1;
    std::string path_;
};

// Replaces the link in one step, so an opener never finds it missing.
bool linkTo(const std::string& target, const std::string& link) {
    std::string temp = link + ".new";
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), link.c_str()) != 0) {
        std::perror(link.c_str());
        return false;
    }
    return true;
}

// After a write that took nothing: true once the descriptor takes bytes
// again, false on a real error or when it takes none for two seconds.
bool mayWriteAgain(int fd, ssize_t written) {
    if (written < 0 && errno != EAGAIN && errno != EINTR)
        return false;
    pollfd p = {fd, POLLOUT, 0};
    return poll(&p, 1, 2000) != 0;
}

// Writes all bytes to a non-blocking descriptor; false when it takes none
// for two seconds or fails.
bool writeAll(int fd, const uint8_t* bytes, size_t length);

// Between the sensor's line and the pty, when the model puts one there.
UsbAdapter adapter;

// What the adapter hands on at `now`, of the bytes that just came in from
// the line (none: only its timer's part-filled packet).
bool deliver(Pty& pty, const uint8_t* bytes, size_t count, double now) {
    Bytes out;
    adapter.take(bytes, count, now, out);
    adapter.release(now, out);
    return out.empty() || writeAll(pty.master(), out.data(), out.size());
}

// Milliseconds a poll may wait, `wanted` at most, so that a part-filled
// packet of the adapter goes when its timer runs out.
int pollMs(int wanted) {
    const double left = adapter.secondsUntilRelease(nowSeconds());
    if (left < 0)
        return wanted;
    return std::min(wanted, static_cast<int>(left * 1000) + 1);
}

// Writes all bytes, at the line rate when asked, through the adapter when
// there is one; the first byte goes on the line at `from` (or now, if that
// is later), so an answer to a request that waited behind the last answer
// follows it without a gap, however long the simulator took in between.
// The rest of an answer is dropped when the program closes its port
// meanwhile, or does not take it within two seconds, rather than hanging
// here.
// When the sensor's line is free again: the end of the last byte it sent.
double lineFreeAt = 0;

bool emit(Pty& pty, const Bytes& bytes, const SensorModel& model, double from) {
    adapter.setLatencyMs(model.adapterLatencyMs());
    double byteTime = model.pacedToLine() ? 10.0 / model.baudRate() : 0.0;
    size_t chunk = bytes.size();
    if (byteTime > 0)
        chunk = std::max<size_t>(1, static_cast<size_t>(0.001 / byteTime));
    // A packet leaves the moment its last byte is in, not at the next
    // millisecond.
    if (adapter.active())
        chunk = std::min(chunk, UsbAdapter::kPacketBytes);
    const double start = std::min(from, nowSeconds());
    lineFreeAt = start + bytes.size() * byteTime;
    size_t sent = 0;
    while (sent < bytes.size() && !stopSignal && pty.held()) {
        size_t want = std::min(chunk, bytes.size() - sent);
        // A chunk is on the line once its last byte is.
        if (byteTime > 0)
            sleepSeconds(start + (sent + want) * byteTime - nowSeconds());
        if (!deliver(pty, bytes.data() + sent, want, nowSeconds()))
            return false;
        sent += want;
    }
    return sent == bytes.size();
}

// Writes all bytes to a non-blocking descriptor; false when it takes none
// for two seconds or fails.
bool writeAll(int fd, const uint8_t* bytes, size_t length) {
    size_t sent = 0;
    while (sent < length && !stopSignal) {
        ssize_t n = write(fd, bytes + sent, length - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (!mayWriteAgain(fd, n))
            return false;
    }
    return sent == length;
}

// The file being replayed, which no recording may replace.
std::string replayPath;

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return !a.empty() && !b.empty() && stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The recording of the fetch answers served or seen, with time stamps from
// the moment it was started.
class Recorder {
  public:
    // Starts a fresh recording in `path`, ending the one before; a file that
    // cannot be had leaves the one before going on.
    bool start(const std::string& path) {
        if (sameFile(path, replayPath)) {
            std::fprintf(stderr, "sensor_sim: %s is the recording being replayed\n", path.c_str());
            return keepGoing();
        }
        auto next = std::make_unique<RecordingWriter>();
        if (!next->open(path, replace_ ? ExistingFile::kReplace : ExistingFile::kRefuse))
            return keepGoing();
        writer_ = std::move(next);
        start_ = nowSeconds();
        return true;
    }
    void stop() {
        if (writer_)
            writer_->close();
    }
    void add(const Bytes& answer) {
        if (!writer_ || !writer_->isOpen())
            return;
        const double elapsed = std::max(0.0, nowSeconds() - start_);
        writer_->add(static_cast<uint64_t>(elapsed * 1e6), answer.data(), answer.size());
        everFailed_ = everFailed_ || writer_->failed();
    }
    size_t blocks() const { return writer_ ? writer_->blocks() : 0; }
    const char* state() const {
        if (writer_ && writer_->failed())
            return "failed";
        return writer_ && writer_->isOpen() ? "on" : "off";
    }
    bool everFailed() const { return everFailed_; }
    // Whether a recording may empty a file that is there (--replace).
    void allowReplacing(bool replace) { replace_ = replace; }

  private:
    bool keepGoing() const {
        if (writer_ && writer_->isOpen())
            std::fprintf(stderr, "sensor_sim: the recording in %s goes on\n",
                         writer_->path().c_str());
        return false;
    }

    std::unique_ptr<RecordingWriter> writer_;
    double start_ = 0;
    bool replace_ = false;
    bool everFailed_ = false;
};

// Loads a recording to be served; false with a one-line message naming the
// file and the byte offset when it is no recording, is damaged or holds no
// block. A cut file is served up to its last whole block, with a warning.
bool loadReplay(const std::string& path, SensorModel& model) {
    Recording recording;
    FormatCheck check = readRecordingFile(path, recording);
    std::vector<Bytes> answers;
    for (const SessionRecord& record : recording.records) {
        if (record.kind == RecordKind::kBlock)
            answers.emplace_back(record.answer.begin(), record.answer.end());
    }
    const bool usable = check.fault == FormatFault::kWhole || check.fault == FormatFault::kCut;
    if (usable && answers.empty()) {
        if (check.fault == FormatFault::kWhole && recording.header.version == 0) {
            std::fprintf(stderr,
                         "sensor_sim: %s: empty, a recording without a block; nothing to "
                         "replay\n",
                         path.c_str());
            return false;
        }
        const std::string reason = check.fault == FormatFault::kCut
                                       ? std::string(check.reason) + ", no whole block"
                                       : "no whole block";
        if (check.fault == FormatFault::kWhole)
            check.offset = recording.end;
        check.fault = FormatFault::kDamaged;
        std::snprintf(check.reason, sizeof check.reason, "%s", reason.c_str());
    }
    if (check.fault != FormatFault::kWhole) {
        std::fprintf(stderr, "sensor_sim: %s\n", describeCheck(path, check).c_str());
        if (check.fault != FormatFault::kCut)
            return false;
    }
    model.setReplay(std::move(answers));
    replayPath = path;
    return true;
}

// While choked the simulator takes nothing off the line and has filled the
// direction towards itself through its own slave end, so the program's
// writes stall and time out. Resuming throws away whatever queued meanwhile.
bool choked = false;
unsigned hangups = 0;
uint64_t droppedRequests = 0;  // lost while an answer went out (busy drop)
unsigned resets = 0;           // "reset" and "defaults" applied, which end a delay
// After "unplug" there is no terminal and no link until "plug".
bool unplugged = false;
unsigned restarts = 0;  // of the sensor, each of which drops what it was asked
Recorder recorder;

struct Counters {
    uint64_t requests = 0;
    uint64_t blocks = 0;
    uint32_t baud = 0;
};

void writeCounters(const std::string& path, const Counters& counters) {
    if (path.empty())
        return;
    std::string temp = path + ".new";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f)
        return;
    std::fprintf(f,
                 "requests %llu\nblocks %llu\nbaud %u\nchoked %d\nhangups %u\ndropped %llu\n"
                 "unplugged %d\nrestarts %u\nrecorded %zu\nrecording %s\n",
                 static_cast<unsigned long long>(counters.requests),
                 static_cast<unsigned long long>(counters.blocks), counters.baud, choked ? 1 : 0,
                 hangups, static_cast<unsigned long long>(droppedRequests), unplugged ? 1 : 0,
                 restarts, recorder.blocks(), recorder.state());
    std::fclose(f);
    rename(temp.c_str(), path.c_str());
}

void writeStatus(const std::string& path, const SensorModel& model) {
    writeCounters(path, {model.requests(), model.blocks(), model.baudRate()});
}

// "record FILE|off" and "replay FILE|off"; a file that fails changes nothing.
bool applyFileCommand(const ControlEffect& effect, SensorModel& model) {
    if (effect.record) {
        if (!effect.path.empty())
            return recorder.start(effect.path);
        recorder.stop();
        return true;
    }
    if (effect.path.empty()) {
        model.setReplay({});
        replayPath.clear();
        return true;
    }
    return loadReplay(effect.path, model);
}

bool reportPty(const Pty& pty, const Options& options) {
    std::printf("pty %s\n", pty.path().c_str());
    if (!options.link.empty()) {
        if (!linkTo(pty.path(), options.link))
            return false;
        std::printf("link %s\n", options.link.c_str());
    }
    std::fflush(stdout);
    return true;
}

void choke(Pty& pty, int change) {
    if (change > 0 && !choked) {
        int slave = pty.hold();
        if (slave < 0)
            return;
        // The kernel moves queued bytes on to the line discipline in the
        // background, so the line is full only once a retry takes nothing.
        static const uint8_t filler[256] = {};
        for (int quiet = 0; quiet < 3;) {
            bool took = false;
            while (write(slave, filler, sizeof(filler)) > 0)
                took = true;
            quiet = took ? 0 : quiet + 1;
            sleepSeconds(0.01);
        }
        choked = true;
    } else if (change < 0 && choked) {
        uint8_t buffer[4096];
        while (read(pty.master(), buffer, sizeof(buffer)) > 0) {
        }
        pty.release();
        choked = false;
    }
}

void removeLink(const Pty& pty, const Options& options);

// The line taken away as a pulled adapter takes it: whoever holds the port
// sees a dead terminal, and the link names nothing until "plug".
bool unplug(Pty& pty, const Options& options) {
    if (unplugged) {
        std::fputs("sensor_sim: unplug: the line is gone already\n", stderr);
        return false;
    }
    choked = false;
    adapter.drop();
    removeLink(pty, options);
    pty.close();
    unplugged = true;
    return true;
}

bool plug(Pty& pty, const Options& options) {
    if (!unplugged) {
        std::fputs("sensor_sim: plug: the line is there\n", stderr);
        return false;
    }
    if (!pty.open() || !reportPty(pty, options)) {
        stopSignal = 1;  // without a line there is nothing left to simulate
        return false;
    }
    unplugged = false;
    return true;
}

bool applyControl(SensorModel& model, const std::string& line, Pty& pty, const Options& options) {
    ControlEffect effect = model.control(line);
    if (!effect.ok) {
        std::fprintf(stderr, "sensor_sim: %s: %s\n", line.c_str(), effect.error.c_str());
        return false;
    }
    if (effect.reset)
        ++resets;
    if (effect.record || effect.replay)
        return applyFileCommand(effect, model);
    if (effect.restart) {
        ++restarts;
        writeStatus(options.status, model);
    }
    if (effect.line != 0) {
        const bool done = effect.line < 0 ? unplug(pty, options) : plug(pty, options);
        writeStatus(options.status, model);
        return done;
    }
    if (!effect.emitNow.empty())
        emit(pty, effect.emitNow, model, nowSeconds());
    if (effect.choke) {
        choke(pty, effect.choke);
        writeStatus(options.status, model);
    }
    if (effect.hangup) {
        // Whoever holds the old slave now sees a dead line; openers of the
        // link get a fresh one.
        choked = false;
        adapter.drop();
        unplugged = false;
        pty.close();
        if (!pty.open() || !reportPty(pty, options)) {
            stopSignal = 1;  // without a line there is nothing left to simulate
            return false;
        }
        ++hangups;
        writeStatus(options.status, model);
    }
    return true;
}

// Non-blocking read of whole lines; a partial line waits for its end.
void drainControl(int fd,
                  std::string& partial,
                  SensorModel& model,
                  Pty& pty,
                  const Options& options) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        partial.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = partial.find('\n')) != std::string::npos) {
        std::string line = partial.substr(0, end);
        partial.erase(0, end + 1);
        applyControl(model, line, pty, options);
    }
}

// While no program listens on the line only the control FIFO counts: it is
// waited on a little and served.
void serveControlOnly(int control,
                      std::string& partial,
                      SensorModel& model,
                      Pty& pty,
                      const Options& options) {
    pollfd fd = {control, POLLIN, 0};
    poll(&fd, 1, 10);
    if (control >= 0)
        drainControl(control, partial, model, pty, options);
}

// Sits out a request's delay, as long as the port stays open: a sensor
// answers a closed port's requests into nothing, so they must not reach the
// next opener. A "reset" ends the delay, and the control FIFO is served
// meanwhile. False when the port was closed or hung up.
bool sitOutDelay(unsigned ms,
                 int control,
                 std::string& partial,
                 SensorModel& model,
                 Pty& pty,
                 const Options& options) {
    const double end = nowSeconds() + ms / 1000.0;
    const unsigned hangupsBefore = hangups, resetsBefore = resets, restartsBefore = restarts;
    for (double left; !stopSignal && (left = end - nowSeconds()) > 0;) {
        // No events asked of the master: a hang-up is reported all the same.
        pollfd fds[2] = {{pty.master(), 0, 0}, {control, POLLIN, 0}};
        poll(fds, 2, pollMs(static_cast<int>(left * 1000) + 1));
        deliver(pty, nullptr, 0, nowSeconds());
        if (!choked && (fds[0].revents & POLLHUP))
            return false;
        if (control >= 0 && (fds[1].revents & POLLIN))
            drainControl(control, partial, model, pty, options);
        if (hangups != hangupsBefore || restarts != restartsBefore || !pty.isOpen())
            return false;
        if (resets != resetsBefore)
            break;
    }
    return true;
}

// Since when the requests in `pending` were there to be answered.
double pendingSince = 0;

// Takes what came while an answer went out: a sensor that queues requests
// has them the moment its line is free.
void takeArrived(Pty& pty, Bytes& pending) {
    const bool none = pending.empty();
    pty.takeWaiting(pending);
    if (none && !pending.empty())
        pendingSince = lineFreeAt;
}

// A sensor that listens only between answers: the requests that came whole
// while it answered are lost. Those taken off the line with the one just
// answered had come before it began, and one still arriving is left whole.
void dropRequestsThatCame(Pty& pty, Bytes& pending) {
    Bytes came;
    pty.takeWaiting(came);
    size_t at = 0;
    while (at < came.size() && came.size() - at >= requestLength(came[at])) {
        at += requestLength(came[at]);
        ++droppedRequests;
    }
    pending.insert(pending.end(), came.begin() + static_cast<long>(at), came.end());
}

bool loadScript(const std::string& path, SensorModel& model) {
    std::ifstream in(path);
    if (!in) {
        std::perror(path.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[0] == '#')
            continue;
        Bytes bytes;
        if (!parseHexBytes(line, bytes)) {
            std::fprintf(stderr, "sensor_sim: bad answer in %s: %s\n", path.c_str(), line.c_str());
            return false;
        }
        model.queueAnswer(bytes);
    }
    return true;
}

// Options that are control commands are collected and applied in order once
// the model exists.
bool parseArgs(int argc, char** argv, Options& options, SensorModel& model) {
    for (int k = 1; k < argc; ++k) {
        std::string arg = argv[k];
        if (arg == "--help" || arg == "-h")
            return false;
        if (arg == "--replace") {
            options.replace = true;
            continue;
        }
        if (k + 1 >= argc) {
            std::fprintf(stderr, "sensor_sim: %s needs a value\n", arg.c_str());
            return false;
        }
        std::string value = argv[++k];
        std::string command;
        if (arg == "--link")
            options.link = value;
        else if (arg == "--control")
            options.control = value;
        else if (arg == "--status")
            options.status = value;
        else if (arg == "--record")
            options.record = value;
        else if (arg == "--replay")
            options.replay = value;
        else if (arg == "--device")
            options.device = value;
        else if (arg == "--script") {
            if (!loadScript(value, model))
                return false;
        } else if (arg == "--samples")
            command = "samples " + value;
        else if (arg == "--i")
            command = "tone i " + value;
        else if (arg == "--q")
            command = "tone q " + value;
        else if (arg == "--drift")
            command = "drift " + value;
        else if (arg == "--pace")
            command = "pace " + value;
        else if (arg == "--adapter-latency")
            command = "adapter " + value;
        else if (arg == "--answer")
            command = "answer " + value;
        else if (arg == "--seed")
            model.setSeed(static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0)));
        else if (arg == "-c" || arg == "--command")
            command = value;
        else {
            std::fprintf(stderr, "sensor_sim: unknown option %s\n", arg.c_str());
            return false;
        }
        if (arg != "--link" && arg != "--control" && arg != "--status" && arg != "--record" &&
            arg != "--device")
            options.modelOptions = true;
        if (!command.empty()) {
            ControlEffect effect = model.control(command);
            if (!effect.ok || effect.hangup || !effect.emitNow.empty() || effect.record ||
                effect.replay || effect.line != 0 || effect.restart) {
                std::fprintf(stderr, "sensor_sim: %s %s: %s\n", arg.c_str(), value.c_str(),
                             effect.ok ? "not at start-up" : effect.error.c_str());
                return false;
            }
        }
    }
    return true;
}

int openControl(const std::string& path) {
    if (path.empty())
        return -1;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 && mkfifo(path.c_str(), 0600) != 0) {
        std::perror(path.c_str());
        return -2;
    }
    // Held open for writing too, so the FIFO never reads as ended between
    // two writers.
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
        std::perror(path.c_str());
    return fd < 0 ? -2 : fd;
}

void removeLink(const Pty& pty, const Options& options) {
    if (options.link.empty())
        return;
    char target[256] = {};
    ssize_t len = readlink(options.link.c_str(), target, sizeof(target) - 1);
    if (len > 0 && pty.path() == target)
        unlink(options.link.c_str());
}

// The recording starts once the line is in place, so that a start that
// fails has touched no file.
bool startRecording(const Pty& pty, const Options& options) {
    recorder.allowReplacing(options.replace);
    if (options.record.empty() || recorder.start(options.record))
        return true;
    removeLink(pty, options);
    return false;
}

int run(const Options& options, SensorModel& model) {
    int control = openControl(options.control);
    if (control == -2)
        return 1;
    Pty pty;
    if (!pty.open() || !reportPty(pty, options) || !startRecording(pty, options)) {
        if (control >= 0)
            close(control);
        return 1;
    }
    writeStatus(options.status, model);
    Bytes pending;
    std::string partial;
    bool wasHeld = false;
    unsigned restartsSeen = restarts;
    while (!stopSignal) {
        if (unplugged || restarts != restartsSeen) {
            // Nothing of the line before survives: no terminal, or a sensor
            // that forgot what it was asked.
            pending.clear();
            if (pty.isOpen() && restarts != restartsSeen) {
                pty.dropUntaken();
                pty.dropUnread();
            }
            restartsSeen = restarts;
        }
        if (unplugged) {
            wasHeld = false;
            serveControlOnly(control, partial, model, pty, options);
            continue;
        }
        if (!choked && !pty.held()) {
            // The program closed its port: what it asked and did not read
            // goes, and until it opens the port again only control counts.
            if (wasHeld) {
                pending.clear();
                adapter.drop();
                pty.dropUntaken();
                pty.dropUnread();
            }
            wasHeld = false;
            serveControlOnly(control, partial, model, pty, options);
            continue;
        }
        wasHeld = true;
        pollfd fds[2] = {{control, POLLIN, 0}, {choked ? -1 : pty.master(), POLLIN, 0}};
        if (poll(fds, 2, pollMs(200)) < 0 && errno != EINTR)
            break;
        deliver(pty, nullptr, 0, nowSeconds());
        if (fds[1].revents & POLLHUP)
            continue;
        const bool none = pending.empty();
        if (!choked)
            pty.takeWaiting(pending);
        if (none && !pending.empty())
            pendingSince = nowSeconds();
        // The FIFO is read after the line: every command written before the
        // request bytes just taken is in force when they are answered.
        if (control >= 0)
            drainControl(control, partial, model, pty, options);
        if (choked) {
            pending.clear();
            continue;
        }
        Reply reply;
        while (model.takeRequest(pending, reply)) {
            double from = std::max(pendingSince, lineFreeAt);
            if (reply.delayMs > 0) {
                if (!sitOutDelay(reply.delayMs, control, partial, model, pty, options)) {
                    pending.clear();
                    pty.dropUntaken();
                    pty.dropUnread();
                    wasHeld = false;
                    break;
                }
                from = nowSeconds();
            }
            // Only what the program was given whole is in the recording.
            if (!reply.bytes.empty() && emit(pty, reply.bytes, model, from) && reply.fetch)
                recorder.add(reply.bytes);
            if (!reply.bytes.empty() && model.dropsWhileAnswering())
                dropRequestsThatCame(pty, pending);
            else if (!reply.bytes.empty())
                takeArrived(pty, pending);
            writeStatus(options.status, model);
            // Commands written before the requests just taken are in force
            // when those are answered; one that changed the line ends the
            // requests of the old one.
            const unsigned hangupsBefore = hangups;
            if (control >= 0)
                drainControl(control, partial, model, pty, options);
            if (choked || unplugged || hangups != hangupsBefore) {
                pending.clear();
                break;
            }
        }
    }
    removeLink(pty, options);
    if (control >= 0)
        close(control);
    return recorder.everFailed() ? 1 : 0;
}

// Between the program and a real sensor. Every byte goes on unchanged in
// both directions; the tap sees the baud-rate request pass, upon which the
// device's line follows the sensor, and picks out the fetch answers for the
// recording.
class Forwarder {
  public:
    Forwarder(Pty& pty, int device, const Options& options)
        : pty_(pty), device_(device), options_(options) {
        counters_.baud = deviceRate(device);
    }

    // False when the device went away.
    bool run(int control) {
        std::string partial;
        bool wasHeld = false;
        double lastActivity = nowSeconds();
        writeCounters(options_.status, counters_);
        while (!stopSignal) {
            const bool held = pty_.held();
            if (wasHeld && !held) {
                tap_.reset();
                pty_.dropUnread();
            }
            wasHeld = held;
            pollfd fds[3] = {
                {control, POLLIN, 0}, {device_, POLLIN, 0}, {held ? pty_.master() : -1, POLLIN, 0}};
            if (poll(fds, 3, held ? 50 : 10) < 0 && errno != EINTR)
                break;
            bool moved = held && toDevice();
            moved = fromDevice(held) || moved;
            // A device whose other end is gone (an adapter pulled out) stays
            // readable for ever and gives nothing: the program's line goes
            // with it, until the device is there again.
            if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) || deviceError_ != 0) {
                std::fprintf(stderr, "sensor_sim: %s: the device is gone (%s); waiting for it\n",
                             options_.device.c_str(),
                             std::strerror(deviceError_ != 0 ? deviceError_ : EIO));
                if (!waitForDevice(control, partial))
                    return false;
                wasHeld = false;
                continue;
            }
            const double now = nowSeconds();
            if (moved)
                lastActivity = now;
            else if (tap_.awaitingAnswer() && now - lastActivity > kAnswerGiveUp)
                tap_.lineQuiet();
            if (control >= 0)
                drainCommands(control, partial);
            if (moved)
                writeCounters(options_.status, counters_);
        }
        return true;
    }

    int device() const { return device_; }

  private:
    // Twice the program's read time-out: an answer this late is not awaited.
    static constexpr double kAnswerGiveUp = 0.2;
    // As often as the program tries its port again.
    static constexpr int kDeviceRetryMs = 250;

    // The program's port goes as the device went, so that it sees its line
    // lost as with the adapter at its own end; a fresh one comes with the
    // device. False when the simulator is told to end meanwhile or cannot
    // make the line again.
    bool waitForDevice(int control, std::string& partial) {
        close(device_);
        device_ = -1;
        deviceError_ = 0;
        removeLink(pty_, options_);
        pty_.close();
        while (!stopSignal) {
            pollfd fd = {control, POLLIN, 0};
            poll(&fd, 1, kDeviceRetryMs);
            if (control >= 0)
                drainCommands(control, partial);
            device_ = openDeviceLine(options_.device, 19200, false);
            if (device_ < 0)
                continue;
            std::fprintf(stderr, "sensor_sim: %s: the device is back\n", options_.device.c_str());
            tap_.reset();
            counters_.baud = deviceRate(device_);
            return pty_.open() && reportPty(pty_, options_);
        }
        return false;
    }

    bool toDevice() {
        uint8_t buffer[4096];
        bool moved = false;
        ssize_t n;
        while ((n = read(pty_.master(), buffer, sizeof buffer)) > 0) {
            moved = true;
            std::vector<TappedRequest> bauds;
            tap_.fromProgram(buffer, static_cast<size_t>(n), bauds);
            size_t from = 0;
            for (const TappedRequest& request : bauds) {
                writeAll(device_, buffer + from, request.end - from);
                from = request.end;
                // The sensor takes the new rate once the request is in.
                if (setDeviceRate(device_, request.baud))
                    counters_.baud = deviceRate(device_);
            }
            writeAll(device_, buffer + from, static_cast<size_t>(n) - from);
        }
        counters_.requests = tap_.requests();
        return moved;
    }

    // What the sensor sends while nobody holds the port is lost, as on a
    // closed port.
    bool fromDevice(bool held) {
        uint8_t buffer[4096];
        bool moved = false;
        ssize_t n;
        while ((n = read(device_, buffer, sizeof buffer)) > 0) {
            moved = true;
            if (!held)
                continue;
            std::vector<Bytes> answers;
            tap_.fromDevice(buffer, static_cast<size_t>(n), answers);
            writeAll(pty_.master(), buffer, static_cast<size_t>(n));
            for (const Bytes& answer : answers) {
                ++counters_.blocks;
                recorder.add(answer);
            }
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            deviceError_ = errno;
        return moved;
    }

    // Only the recording can be changed on a forwarded line.
    void drainCommands(int control, std::string& partial) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(control, buffer, sizeof buffer)) > 0)
            partial.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = partial.find('\n')) != std::string::npos) {
            std::string line = partial.substr(0, end);
            partial.erase(0, end + 1);
            ControlEffect effect = scratch_.control(line);
            if (effect.ok && effect.record) {
                applyFileCommand(effect, scratch_);
            } else if (line.find_first_not_of(" \t") != std::string::npos) {
                std::fprintf(stderr, "sensor_sim: %s: only record FILE|off with --device\n",
                             line.c_str());
            }
        }
        writeCounters(options_.status, counters_);
    }

    Pty& pty_;
    int device_;
    const Options& options_;
    LineTap tap_;
    Counters counters_;
    SensorModel scratch_;  // parses the control commands
    int deviceError_ = 0;  // of the last read, when it failed for good
};

int runForward(const Options& options) {
    int control = openControl(options.control);
    if (control == -2)
        return 1;
    // The program opens its port at 19200 baud and tells the sensor its rate.
    int device = openDeviceLine(options.device, 19200);
    Pty pty;
    if (device < 0 || !pty.open() || !reportPty(pty, options) || !startRecording(pty, options)) {
        if (device >= 0)
            close(device);
        if (control >= 0)
            close(control);
        return 1;
    }
    Forwarder forwarder(pty, device, options);
    // False when it ended while waiting for a device that had gone.
    const bool deviceThere = forwarder.run(control);
    removeLink(pty, options);
    if (forwarder.device() >= 0)
        close(forwarder.device());
    if (control >= 0)
        close(control);
    return deviceThere && !recorder.everFailed() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    SensorModel model;
    if (!parseArgs(argc, argv, options, model)) {
        usage();
        return 2;
    }
    if (!options.device.empty() && (options.modelOptions || !options.replay.empty())) {
        std::fputs(
            "sensor_sim: --device takes only --link, --control, --status, --record and "
            "--replace\n",
            stderr);
        return 2;
    }
    if (!options.replay.empty() && !loadReplay(options.replay, model))
        return 2;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return options.device.empty() ? run(options, model) : runForward(options);
}
