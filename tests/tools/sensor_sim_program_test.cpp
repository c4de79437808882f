// The simulator as a program: it records what it serves, replays a
// recording byte for byte, refuses files that are no recordings with one
// line and exit code 2, and forwards a line to a device (here a second
// simulator) while it records and follows the baud-rate request, and keeps
// nothing of one opener's requests for the next. A recording stops at a
// failed write, readable to its last block, and never empties a file that
// was there; a device that goes away is waited for. Its own line can be
// taken away and given back, and its sensor restarted.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sensor_sim/recording.h"
#include "tools/sensor_sim/sensor_model.h"
#include "tests/support/spawn_capture.h"
#include "tests/support/small_disk.h"

namespace {

using spawncapture::slurp;

void sleepMs(int ms) {
    timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// One simulator process with its output in files of its own.
class Sim {
  public:
    explicit Sim(std::vector<std::string> args) {
        static int serial = 0;
        base_ = testing::TempDir() + "pw_sim_" + std::to_string(getpid()) + "_" +
                std::to_string(serial++);
        pid_ = spawncapture::start(PW_SENSOR_SIM_PATH, std::move(args), base_);
    }
    ~Sim() { stop(SIGTERM); }

    // The pty it announced, empty when it ended or said nothing in time.
    std::string pty() {
        for (int k = 0; k < 500 && pid_ > 0; ++k) {
            std::string out = slurp(base_ + ".out");
            size_t at = out.find("pty ");
            size_t end = out.find('\n', at);
            if (at != std::string::npos && end != std::string::npos)
                return out.substr(at + 4, end - at - 4);
            if (exited())
                return "";
            sleepMs(10);
        }
        return "";
    }

    // Exit code once it ended by itself within the time, else -1.
    int exitCode(int waitMs = 5000) {
        for (int k = 0; k < waitMs / 10 && !exited(); ++k)
            sleepMs(10);
        return exited() && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

    void stop(int sig) {
        if (pid_ > 0 && !exited()) {
            kill(pid_, sig);
            waitpid(pid_, &status_, 0);
            done_ = true;
        }
    }

    std::string errors() const { return slurp(base_ + ".err"); }
    std::string path(const char* suffix) const { return base_ + suffix; }

  private:
    bool exited() {
        if (!done_ && pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_)
            done_ = true;
        return done_;
    }

    std::string base_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool done_ = false;
};

// The program's end of a simulator's pty.
class Line {
  public:
    explicit Line(const std::string& pty) {
        fd_ = open(pty.c_str(), O_RDWR | O_NOCTTY);
        termios tio;
        if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~Line() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // Sends a request and reads `length` answer bytes, at most one second.
    Bytes exchange(const Bytes& request, size_t length) {
        if (write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            return {};
        Bytes answer(length);
        size_t got = 0;
        while (got < length) {
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                break;
            ssize_t n = read(fd_, answer.data() + got, length - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        answer.resize(got);
        return answer;
    }

    Bytes fetch(uint16_t samples) { return exchange({0x03}, 3u + 2u * samples); }

    bool send(const Bytes& request) {
        return write(fd_, request.data(), request.size()) == static_cast<ssize_t>(request.size());
    }

    // Whatever arrives unasked within the time.
    Bytes unasked(int ms) {
        Bytes got;
        pollfd p = {fd_, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            uint8_t buffer[256];
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

  private:
    int fd_ = -1;
};

const Bytes kGetBaud = {0x01, 0x49};

std::string statusValue(const std::string& statusFile, const std::string& key) {
    std::istringstream lines(slurp(statusFile));
    std::string k, v;
    while (lines >> k >> v) {
        if (k == key)
            return v;
    }
    return "";
}

// Waits up to two seconds for the status file to show `value` for `key`.
bool statusShows(const std::string& statusFile, const std::string& key, const std::string& value) {
    for (int k = 0; k < 200; ++k) {
        if (statusValue(statusFile, key) == value)
            return true;
        sleepMs(10);
    }
    return false;
}

bool sendControl(const std::string& fifo, const std::string& line) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const std::string text = line + "\n";
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

size_t lineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::vector<Bytes> recordedAnswers(const std::string& path, FormatFault expected) {
    Recording r;
    FormatCheck check = readRecordingFile(path, r);
    EXPECT_EQ(check.fault, expected) << describeCheck(path, check);
    std::vector<Bytes> answers;
    for (const SessionRecord& record : r.records)
        answers.emplace_back(record.answer.begin(), record.answer.end());
    return answers;
}

TEST(SensorSimProgram, RecordsWhatItServesAndTheReplayServesItAgainInTurn) {
    const std::string file = testing::TempDir() + "pw_sim_session.rec";
    unlink(file.c_str());
    std::vector<Bytes> served;
    {
        Sim recorder({"--record", file, "--samples", "16", "--drift", "7"});
        Line line(recorder.pty());
        ASSERT_TRUE(line.ok());
        for (int k = 0; k < 3; ++k)
            served.push_back(line.fetch(16));
        // Its answer shows the simulator is past the last fetch's record;
        // then it is killed as a recorder may be, with no chance to tidy up.
        ASSERT_EQ(line.exchange(kGetBaud, 5).size(), 5u);
        recorder.stop(SIGKILL);
    }
    ASSERT_NE(served[0], served[1]);  // the drift makes every block its own
    EXPECT_EQ(recordedAnswers(file, FormatFault::kWhole), served);

    Sim replay({"--replay", file, "--pace", "line"});
    Line line(replay.pty());
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(line.exchange(kGetBaud, 5), (Bytes{1, 0, 0, 0x4B, 0}));
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(line.fetch(16), served[k % 3]);
    }
}

TEST(SensorSimProgram, ReplayRefusesAFileThatIsNoWholeRecordingWithOneLineAndCode2) {
    const std::string dir = testing::TempDir();
    const std::string good = dir + "pw_sim_good.rec";
    {
        RecordingWriter writer;
        ASSERT_TRUE(writer.open(good));
        const Bytes answer = {1, 0, 2, 0x80, 0x80, 0x81, 0x7F};
        ASSERT_TRUE(writer.add(0, answer.data(), answer.size()));
        ASSERT_TRUE(writer.add(1, answer.data(), answer.size()));
    }
    const std::string bytes = slurp(good);
    struct Case {
        const char* name;
        std::string content;
        const char* where;
    };
    const Case cases[] = {
        {"text", "pty settings\n", "byte 0"},
        {"empty", "", "empty, a recording without a block"},
        {"header only", bytes.substr(0, 16), "byte 16"},
        {"version 9", bytes.substr(0, 8) + '\x09' + bytes.substr(9), "byte 8"},
        {"cut before any whole block", bytes.substr(0, 20), "byte 16"},
        {"header cut", bytes.substr(0, 8), "byte 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "pw_sim_bad_" + std::to_string(&c - cases) + ".rec";
        std::ofstream(path, std::ios::binary) << c.content;
        Sim sim({"--replay", path});
        EXPECT_EQ(sim.exitCode(), 2);
        const std::string errors = sim.errors();
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find(path), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.where), std::string::npos) << errors;
    }
    Sim missing({"--replay", dir + "pw_sim_none/x.rec"});
    EXPECT_EQ(missing.exitCode(), 2);

    // A cut file is served up to its last whole block, with a warning.
    const std::string cut = dir + "pw_sim_cut.rec";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 1);
    Sim sim({"--replay", cut});
    Line line(sim.pty());
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(line.fetch(2), (Bytes{1, 0, 2, 0x80, 0x80, 0x81, 0x7F}));
    EXPECT_NE(sim.errors().find("cut at byte 31"), std::string::npos) << sim.errors();
}

// A simulator held up (here by a delay) has not yet read what the program
// sent last when the program closes its port; a sensor would have answered
// it into the closed port, so the next opener must not get that answer.
TEST(SensorSimProgram, RequestsUnreadWhenThePortClosesAreNotAnsweredToTheNextOpener) {
    Sim sim({"-c", "delay get 300"});
    const std::string pty = sim.pty();
    ASSERT_FALSE(pty.empty()) << sim.errors();
    {
        Line first(pty);
        ASSERT_TRUE(first.ok());
        ASSERT_TRUE(first.send(kGetBaud));
        sleepMs(50);  // the simulator has taken the first and waits
        ASSERT_TRUE(first.send(kGetBaud));
    }
    sleepMs(500);  // it has seen the port closed
    Line next(pty);
    ASSERT_TRUE(next.ok());
    EXPECT_TRUE(next.unasked(700).empty());
    EXPECT_EQ(next.exchange(kGetBaud, 5), (Bytes{1, 0, 0, 0x4B, 0}));
    EXPECT_TRUE(next.unasked(500).empty());
}

TEST(SensorSimProgram, DeviceLineIsForwardedBothWaysRecordedAndFollowsTheBaudRequest) {
    Sim sensor({"--samples", "32", "--drift", "3"});
    const std::string sensorPty = sensor.pty();
    ASSERT_FALSE(sensorPty.empty()) << sensor.errors();
    const std::string file = testing::TempDir() + "pw_sim_device.rec";
    unlink(file.c_str());
    const std::string status = file + ".status";
    Sim tap({"--device", sensorPty, "--status", status, "--record", file});
    Line line(tap.pty());
    ASSERT_TRUE(line.ok()) << tap.errors();

    EXPECT_EQ(line.exchange(kGetBaud, 5), (Bytes{1, 0, 0, 0x4B, 0}));
    EXPECT_EQ(statusValue(status, "baud"), "19200");
    // 115200 baud: no answer, the sensor switches silently.
    EXPECT_TRUE(line.exchange({0x02, 0x49, 0x00, 0x01, 0xC2, 0x00}, 0).empty());
    EXPECT_EQ(line.exchange(kGetBaud, 5), (Bytes{1, 0, 0x01, 0xC2, 0x00}));
    std::vector<Bytes> fetched;
    for (int k = 0; k < 3; ++k)
        fetched.push_back(line.fetch(32));
    ASSERT_EQ(fetched[2].size(), 3u + 64);
    EXPECT_EQ(line.exchange({0x02, 0x42, 0, 0, 0, 0}, 1), (Bytes{0xFD}));
    EXPECT_EQ(statusValue(status, "baud"), "115200");
    EXPECT_EQ(statusValue(status, "blocks"), "3");
    EXPECT_EQ(statusValue(status, "recorded"), "3");
    tap.stop(SIGTERM);
    EXPECT_EQ(recordedAnswers(file, FormatFault::kWhole), fetched);
}

TEST(SensorSimProgram, DeviceRefusesTheSimulatorsOwnOptions) {
    Sim sim({"--device", "/dev/null", "--samples", "8"});
    EXPECT_EQ(sim.exitCode(), 2);
    Sim notALine({"--device", "/dev/null"});
    EXPECT_EQ(notALine.exitCode(), 1);
    EXPECT_NE(notALine.errors().find("/dev/null"), std::string::npos);
}

// A full disk stops the recording with one line naming the file and the
// blocks safe in it; the file stays readable up to them, the status says
// "recording failed", and space that returns later changes nothing.
TEST(SensorSimProgram, AFailedWriteStopsTheRecordingReadableToItsLastWholeBlock) {
    {
        SCOPED_TRACE("/dev/full");
        const std::string status = testing::TempDir() + "pw_sim_full.status";
        Sim sim({"--record", "/dev/full", "--replace", "--status", status});
        Line line(sim.pty());
        ASSERT_TRUE(line.ok()) << sim.errors();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(line.fetch(256).size(), 3u + 512);
        EXPECT_TRUE(statusShows(status, "recording", "failed"));
        EXPECT_EQ(statusValue(status, "recorded"), "0");
        sim.stop(SIGTERM);
        EXPECT_EQ(sim.exitCode(0), 1);
        const std::string errors = sim.errors();
        EXPECT_EQ(lineCount(errors), 1u) << errors;
        EXPECT_NE(errors.find("/dev/full: No space left on device"), std::string::npos) << errors;
        EXPECT_NE(errors.find(" 0 whole blocks"), std::string::npos) << errors;
    }
    SmallDisk disk("16k");
    if (!disk.mounted()) {
        std::printf("the 16 KByte file system needs root: that half is skipped\n");
        return;
    }
    SCOPED_TRACE("16 KByte file system");
    const std::string file = disk.path("session.pwrec"), filler = disk.path("filler");
    writeFile(filler, std::string(4096, 'x'));
    const std::string status = testing::TempDir() + "pw_sim_small.status";
    Sim sim({"--record", file, "--status", status});
    Line line(sim.pty());
    ASSERT_TRUE(line.ok()) << sim.errors();
    for (int k = 0; k < 40; ++k)
        ASSERT_EQ(line.fetch(256).size(), 3u + 512);
    ASSERT_TRUE(statusShows(status, "recording", "failed"));
    const std::string safe = statusValue(status, "recorded");
    const size_t blocks = std::stoul(safe);
    EXPECT_GT(blocks, 0u);
    EXPECT_LT(blocks, 40u);
    unlink(filler.c_str());
    for (int k = 0; k < 10; ++k)
        ASSERT_EQ(line.fetch(256).size(), 3u + 512);
    sim.stop(SIGTERM);
    EXPECT_EQ(sim.exitCode(0), 1);
    const std::string errors = sim.errors();
    EXPECT_EQ(lineCount(errors), 1u) << errors;
    EXPECT_NE(errors.find(file + ": No space left on device"), std::string::npos) << errors;
    EXPECT_NE(errors.find(" " + safe + " whole blocks"), std::string::npos) << errors;
    EXPECT_EQ(recordedAnswers(file, FormatFault::kWhole).size(), blocks);
}

// Nothing is emptied before the start has succeeded, and a recording does
// not replace a file that is there without --replace, nor the recording it
// replays even with it.
TEST(SensorSimProgram, ARecordingNeverEmptiesAFileThatIsThereUnlessToldAndStarted) {
    const std::string dir = testing::TempDir();
    const std::string kept = dir + "pw_sim_kept.pwrec";
    const std::string replayed = dir + "pw_sim_replayed.pwrec";
    {
        RecordingWriter writer;
        ASSERT_TRUE(writer.open(replayed));
        const Bytes answer = {1, 0, 1, 0x80, 0x81};
        for (uint64_t t = 0; t < 5; ++t)
            ASSERT_TRUE(writer.add(t, answer.data(), answer.size()));
    }
    const std::string replayedBytes = slurp(replayed);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const std::string& file;
        const char* reason;
    };
    const Case cases[] = {
        {"device that cannot be opened",
         {"--device", dir + "pw_sim_none/tty", "--record", kept, "--replace"},
         kept,
         "No such file"},
        {"bad --control path",
         {"--control", dir + "pw_sim_none/ctl", "--record", kept, "--replace"},
         kept,
         "No such file"},
        {"a file that is there", {"--record", kept}, kept, "exists"},
        {"the replayed file",
         {"--replay", replayed, "--record", replayed, "--replace"},
         replayed,
         "is the recording being replayed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(kept, "precious");
        const std::string before = slurp(c.file);
        Sim sim(c.args);
        EXPECT_EQ(sim.exitCode(), 1);
        EXPECT_NE(sim.errors().find(c.reason), std::string::npos) << sim.errors();
        EXPECT_EQ(slurp(c.file), before);
    }
    EXPECT_EQ(slurp(replayed), replayedBytes);

    // Told to, a simulator that started records over it.
    Sim sim({"--record", kept, "--replace", "--samples", "4"});
    Line line(sim.pty());
    ASSERT_TRUE(line.ok()) << sim.errors();
    const Bytes served = line.fetch(4);
    ASSERT_EQ(line.exchange(kGetBaud, 5).size(), 5u);
    EXPECT_EQ(recordedAnswers(kept, FormatFault::kWhole), std::vector<Bytes>{served});
}

// "record FILE" with a file that cannot be had says so and leaves the
// running recording going on.
TEST(SensorSimProgram, ARecordCommandThatFailsLeavesTheRunningRecordingOn) {
    const std::string dir = testing::TempDir();
    const std::string file = dir + "pw_sim_running.pwrec", there = dir + "pw_sim_there.pwrec";
    const std::string fifo = dir + "pw_sim_record_ctl", status = dir + "pw_sim_record.status";
    unlink(file.c_str());
    writeFile(there, "precious");
    Sim sim({"--record", file, "--control", fifo, "--status", status, "--samples", "2"});
    Line line(sim.pty());
    ASSERT_TRUE(line.ok()) << sim.errors();
    std::vector<Bytes> served = {line.fetch(2)};
    for (const std::string& bad : {dir + "pw_sim_none/x.pwrec", there}) {
        SCOPED_TRACE(bad);
        ASSERT_TRUE(sendControl(fifo, "record " + bad));
        served.push_back(line.fetch(2));
    }
    ASSERT_EQ(line.exchange(kGetBaud, 5).size(), 5u);
    EXPECT_EQ(statusValue(status, "recording"), "on");
    EXPECT_EQ(statusValue(status, "recorded"), "3");
    EXPECT_EQ(recordedAnswers(file, FormatFault::kWhole), served);
    EXPECT_EQ(slurp(there), "precious");
    const std::string errors = sim.errors();
    EXPECT_EQ(lineCount(errors), 4u) << errors;
    EXPECT_NE(errors.find("the recording in " + file + " goes on"), std::string::npos) << errors;
}

// The other end of the device closes, as when an adapter is pulled out:
// one line, the simulator ends and takes its link with it.
// A pulled adapter takes its line and its link with it, and the one that is
// plugged in again comes as a fresh terminal under the same link: the
// forwarder waits for it as the program waits for its port.
TEST(SensorSimProgram, ADeviceThatGoesAwayIsWaitedForAndForwardedAgain) {
    const std::string base = testing::TempDir() + "pw_sim_gone_" + std::to_string(getpid());
    const std::string device = base + "_device", sensorCtl = base + "_ctl";
    const std::string link = base + "_link", status = base + "_status";
    Sim sensor({"--samples", "8", "--link", device, "--control", sensorCtl});
    ASSERT_FALSE(sensor.pty().empty()) << sensor.errors();
    Sim tap({"--device", device, "--link", link, "--status", status});
    ASSERT_FALSE(tap.pty().empty()) << tap.errors();
    {
        Line line(link);
        ASSERT_TRUE(line.ok()) << tap.errors();
        EXPECT_EQ(line.fetch(8).size(), 3u + 16);
        ASSERT_TRUE(sendControl(sensorCtl, "unplug"));
        // The program's end of the line dies with the device's.
        EXPECT_TRUE(line.unasked(2000).empty());
        EXPECT_TRUE(line.fetch(8).empty());
    }
    struct stat st;
    for (int k = 0; k < 200 && lstat(link.c_str(), &st) == 0; ++k)
        sleepMs(10);
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link outlived the device";
    EXPECT_EQ(tap.exitCode(300), -1) << "the forwarder ended instead of waiting";
    std::string errors = tap.errors();
    EXPECT_EQ(lineCount(errors), 1u) << errors;
    EXPECT_NE(errors.find(device + ": the device is gone"), std::string::npos) << errors;
    EXPECT_NE(errors.find("waiting for it"), std::string::npos) << errors;

    ASSERT_TRUE(sendControl(sensorCtl, "plug"));
    for (int k = 0; k < 300 && lstat(link.c_str(), &st) != 0; ++k)
        sleepMs(10);
    Line again(link);
    ASSERT_TRUE(again.ok()) << tap.errors();
    EXPECT_EQ(again.fetch(8).size(), 3u + 16);
    errors = tap.errors();
    EXPECT_EQ(lineCount(errors), 2u) << errors;
    EXPECT_NE(errors.find(device + ": the device is back"), std::string::npos) << errors;
    tap.stop(SIGTERM);
    EXPECT_EQ(tap.exitCode(), 0);
}

// The simulator's own line goes and comes as an adapter's would; a sensor
// that keeps its power keeps the rate it was told, one that restarts
// listens at its power-on rate again.
TEST(SensorSimProgram, UnplugPlugAndRestartActOnTheLineAndTheSensor) {
    const std::string base = testing::TempDir() + "pw_sim_plug_" + std::to_string(getpid());
    const std::string link = base + "_link", ctl = base + "_ctl", status = base + "_status";
    Sim sim({"--link", link, "--control", ctl, "--status", status});
    const std::string first = sim.pty();
    ASSERT_FALSE(first.empty()) << sim.errors();
    const Bytes kSet115200 = {0x02, 0x49, 0x00, 0x01, 0xC2, 0x00};
    const Bytes kAt115200 = {1, 0, 0x01, 0xC2, 0x00}, kAt19200 = {1, 0, 0, 0x4B, 0};
    {
        Line line(link);
        ASSERT_TRUE(line.ok());
        ASSERT_TRUE(line.send(kSet115200));
        EXPECT_EQ(line.exchange(kGetBaud, 5), kAt115200);
        ASSERT_TRUE(sendControl(ctl, "unplug"));
        ASSERT_TRUE(statusShows(status, "unplugged", "1"));
        struct stat st;
        EXPECT_NE(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(line.exchange(kGetBaud, 5).empty());
    }
    ASSERT_TRUE(sendControl(ctl, "plug"));
    ASSERT_TRUE(statusShows(status, "unplugged", "0"));
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    {
        Line line(link);
        ASSERT_TRUE(line.ok());
        EXPECT_EQ(line.exchange(kGetBaud, 5), kAt115200);
        // A request the sensor had not answered when it restarted is gone
        // with what it was told.
        ASSERT_TRUE(sendControl(ctl, "delay get 400"));
        ASSERT_TRUE(line.send(kGetBaud));
        sleepMs(100);
        ASSERT_TRUE(sendControl(ctl, "restart"));
        ASSERT_TRUE(statusShows(status, "restarts", "1"));
        EXPECT_TRUE(line.unasked(600).empty());
        ASSERT_TRUE(sendControl(ctl, "reset"));
        EXPECT_EQ(line.exchange(kGetBaud, 5), kAt19200);
    }
    // Each is refused where it has nothing to do, with a line, and changes
    // nothing.
    ASSERT_TRUE(sendControl(ctl, "plug"));
    ASSERT_TRUE(sendControl(ctl, "unplug"));
    ASSERT_TRUE(sendControl(ctl, "unplug"));
    ASSERT_TRUE(statusShows(status, "unplugged", "1"));
    for (int k = 0; k < 200 && lineCount(sim.errors()) < 2; ++k)
        sleepMs(10);
    const std::string errors = sim.errors();
    EXPECT_EQ(lineCount(errors), 2u) << errors;
    EXPECT_NE(errors.find("plug: the line is there"), std::string::npos) << errors;
    EXPECT_NE(errors.find("unplug: the line is gone already"), std::string::npos) << errors;
    sim.stop(SIGTERM);
}

// Requests queued behind a delay when the port closes belong to the closed
// session; a "reset" meanwhile ends the delay, and the next session's first
// answer is its own.
TEST(SensorSimProgram, RequestsQueuedBehindADelayDieWithTheirSession) {
    const std::string fifo = testing::TempDir() + "pw_sim_delay_ctl";
    Sim sim({"--control", fifo, "-c", "delay fetch 400", "--samples", "4"});
    const std::string pty = sim.pty();
    ASSERT_FALSE(pty.empty()) << sim.errors();
    {
        Line first(pty);
        ASSERT_TRUE(first.ok());
        ASSERT_TRUE(first.send({0x03, 0x03, 0x03}));
        sleepMs(100);
    }
    sleepMs(100);
    ASSERT_TRUE(sendControl(fifo, "reset"));
    sleepMs(1000);
    Line next(pty);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next.exchange(kGetBaud, 5), (Bytes{1, 0, 0, 0x4B, 0}));
    EXPECT_TRUE(next.unasked(300).empty());

    // A reset ends a delay under way: the answer comes well before it.
    ASSERT_TRUE(sendControl(fifo, "delay get 5000"));
    ASSERT_TRUE(next.send(kGetBaud));
    sleepMs(100);
    ASSERT_TRUE(sendControl(fifo, "reset"));
    EXPECT_EQ(next.unasked(1000), (Bytes{1, 0, 0, 0x4B, 0}));
}

// An endless device as the recording to replay: one line, from the command
// line with code 2, from the control FIFO with the simulator going on.
TEST(SensorSimProgram, ReplayOfWhatIsNoRegularFileIsRefused) {
    Sim atStart({"--replay", "/dev/zero"});
    EXPECT_EQ(atStart.exitCode(), 2);
    EXPECT_EQ(atStart.errors(), "sensor_sim: /dev/zero: is not a regular file\n");

    const std::string fifo = testing::TempDir() + "pw_sim_zero_ctl";
    Sim sim({"--control", fifo});
    Line line(sim.pty());
    ASSERT_TRUE(line.ok()) << sim.errors();
    ASSERT_TRUE(sendControl(fifo, "replay /dev/zero"));
    ASSERT_TRUE(sendControl(fifo, "replay " + testing::TempDir()));
    EXPECT_EQ(line.exchange(kGetBaud, 5), (Bytes{1, 0, 0, 0x4B, 0}));
    EXPECT_EQ(line.fetch(256).size(), 3u + 512);
    EXPECT_EQ(sim.errors(), "sensor_sim: /dev/zero: is not a regular file\nsensor_sim: " +
                                testing::TempDir() + ": is a directory\n");
}

}  // namespace

namespace {

double secondsNow() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Behind an adapter with a 200 ms timer, a 131-byte answer comes as two full
// packets at once and its last seven bytes only when the timer has run out.
// Only the lower bound is checked: a loaded machine makes bytes late, never
// early.
TEST(SensorSimProgram, BehindTheAdapterTheLastPartFilledPacketWaitsForTheTimer) {
    Sim sim({"--samples", "64", "--adapter-latency", "200"});
    const std::string pty = sim.pty();
    ASSERT_FALSE(pty.empty()) << sim.errors();
    Line line(pty);
    ASSERT_TRUE(line.ok());
    const double sent = secondsNow();
    EXPECT_EQ(line.exchange({0x03}, 124).size(), 124u);
    const Bytes rest = line.unasked(1000);
    const double whole = secondsNow() - sent;
    EXPECT_EQ(rest.size(), 7u);
    EXPECT_GE(whole, 0.19);
    // Back to back, the second answer fills the first one's last packet.
    ASSERT_TRUE(line.send({0x03, 0x03}));
    EXPECT_EQ(line.exchange({}, 248).size(), 248u);
    EXPECT_EQ(line.unasked(1000).size(), 14u);
}

// A sensor that listens only between answers loses a request that comes
// while it answers; the default one answers it after the answer in progress.
TEST(SensorSimProgram, BusyDropLosesTheRequestsThatComeWhileItAnswers) {
    for (const char* mode : {"queue", "drop"}) {
        SCOPED_TRACE(mode);
        // 131 bytes at 19200 baud: about 68 ms on the line.
        Sim sim({"--samples", "64", "--pace", "line", "-c", std::string("busy ") + mode, "--status",
                 testing::TempDir() + "pw_sim_busy_" + mode});
        const std::string pty = sim.pty();
        ASSERT_FALSE(pty.empty()) << sim.errors();
        const std::string status = testing::TempDir() + "pw_sim_busy_" + mode;
        Line line(pty);
        ASSERT_TRUE(line.ok());
        ASSERT_TRUE(line.send({0x03}));
        sleepMs(20);
        ASSERT_TRUE(line.send({0x03}));
        const bool drops = std::string(mode) == "drop";
        EXPECT_EQ(line.unasked(300).size(), drops ? 131u : 262u);
        EXPECT_TRUE(statusShows(status, "dropped", drops ? "1" : "0"));
        // Between answers every request is taken.
        EXPECT_EQ(line.fetch(64).size(), 131u);
        EXPECT_TRUE(statusShows(status, "dropped", drops ? "1" : "0"));
    }
}

// Paced to the line, answers asked for at once come back to back and never
// faster than the line carries them: twenty of 515 bytes at 921600 baud take
// 111.8 ms (writing each millisecond's bytes at the first one's time, they
// took about 101). Only the lower bound is checked; load makes bytes late,
// never early.
TEST(SensorSimProgram, PacedAnswersNeverOutrunTheLine) {
    Sim sim({"--samples", "256", "--pace", "line", "-c", "baud 921600"});
    const std::string pty = sim.pty();
    ASSERT_FALSE(pty.empty()) << sim.errors();
    Line line(pty);
    ASSERT_TRUE(line.ok());
    const double sent = secondsNow();
    EXPECT_EQ(line.exchange(Bytes(20, 0x03), 20 * 515).size(), 20u * 515);
    EXPECT_GE(secondsNow() - sent, 0.1115);
}

}  // namespace
