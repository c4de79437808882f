// The simulator as a program: it records what it serves, replays a
// recording byte for byte, refuses files that are no recordings with one
// line and exit code 2, and forwards a line to a device (here a second
// simulator) while it records and follows the baud-rate request, and keeps
// nothing of one opener's requests for the next.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sensor_sim/recording.h"
#include "tools/sensor_sim/sensor_model.h"
#include "tests/support/spawn_capture.h"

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

std::vector<Bytes> recordedAnswers(const std::string& path, RecordingState expected) {
    Recording r;
    RecordingCheck check = readRecordingFile(path, r);
    EXPECT_EQ(check.state, expected) << describeCheck(path, check);
    std::vector<Bytes> answers;
    for (size_t k = 0; k < r.blocks.size(); ++k)
        answers.emplace_back(r.answer(k), r.answer(k) + r.answerLength(k));
    return answers;
}

TEST(SensorSimProgram, RecordsWhatItServesAndTheReplayServesItAgainInTurn) {
    const std::string file = testing::TempDir() + "pw_sim_session.rec";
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
    EXPECT_EQ(recordedAnswers(file, RecordingState::kWhole), served);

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
        {"empty", "", "byte 0"},
        {"header only", bytes.substr(0, 16), "byte 16"},
        {"version 9", bytes.substr(0, 8) + '\x09' + bytes.substr(9), "byte 8"},
        {"cut before any whole block", bytes.substr(0, 20), "byte 16"},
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
    EXPECT_EQ(recordedAnswers(file, RecordingState::kWhole), fetched);
}

TEST(SensorSimProgram, DeviceRefusesTheSimulatorsOwnOptions) {
    Sim sim({"--device", "/dev/null", "--samples", "8"});
    EXPECT_EQ(sim.exitCode(), 2);
    Sim notALine({"--device", "/dev/null"});
    EXPECT_EQ(notALine.exitCode(), 1);
    EXPECT_NE(notALine.errors().find("/dev/null"), std::string::npos);
}

}  // namespace
