// Figures of Peilwerk.exe against the simulator, printed, never judged:
//  - for each case of kRateCases (line paced or answering at once, block
//    length, visualisation on or off) the program's block rate, as the
//    simulator served it and as IDC_RATE showed it, next to the rate of a
//    client that does nothing but fetch, against the same simulator in the
//    same run, and the ratio of the two; and the UI thread's worst response
//    to a sent message meanwhile;
//  - the resident memory and the handles of the process after 1 and after
//    PW_BENCH_MINUTES (default 10) minutes at full speed;
//  - with 4096-sample blocks and the simulator answering at once, the rate
//    with the visualisation on against off, in turns, as a ratio;
//  - at 921600 baud with 256-sample blocks on a paced line (the goal is a
//    ratio of at least 0.97), and answering at once without visualisation,
//    the rate with the session recorded into a file on disk against
//    without, in turns of a program run each, as a ratio;
//  - for every rate case also the share of the dialog's thread that was
//    busy (its CPU time over the wall time), and how often plot 103 painted
//    and how long its paints came after the first repaint request they
//    answered (the plot's own count, read through "PlotXY paint figures").
//  - the line's limit as the yardstick (kLineCases): the program's rate with
//    the visualisation on, the session recorded and not, and the fetch-only
//    client's, each as a share of what the line carries at 921600 baud
//    (baud / 10 bytes a second over the 3 + 2 n bytes of an answer),
//    directly and behind a USB adapter whose latency timer is 16 or 1 ms;
//  - at 921600 baud with 64-sample blocks, paced and answering at once, the
//    rate with "Zeitverlauf zeichnen" on against off, in turns, as a ratio;
// Run through with_peilwerk_sim.sh (target run_peilwerk_bench);
// PW_BENCH_PARTS="visual" (or "line", "rates", "recording", "timecourse",
// "memory", several) runs
// only those parts; PW_BENCH_SAMPLES=64 runs only the rate and line cases of
// that block length; PW_REQUESTS_OUT=N (0 to 4) makes the program keep N
// requests out instead of its own choice.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/time_course_menu.h"
#include "tests/e2e/fetch_client.h"
#include "tests/e2e/peilwerk_driver.h"

namespace {

using e2e::Peilwerk;

constexpr unsigned kBaud = 921600;
constexpr DWORD kProgramMs = 8000;
constexpr DWORD kFetchOnlyMs = 4000;

// One line of the rate table; add a case here for another length or setting.
struct RateCase {
    bool paced;
    int samples;
    bool visual;
};

const RateCase kRateCases[] = {
    {true, 256, true}, {true, 64, true}, {true, 64, false}, {false, 256, true}, {false, 256, false},
};

// One line of the yardstick table: the paced line, directly (adapter 0) or
// behind an adapter with that latency timer.
struct LineCase {
    unsigned adapterMs;
    int samples;
};

const LineCase kLineCases[] = {
    {0, 64}, {0, 256}, {0, 4096}, {16, 64}, {16, 256}, {16, 4096}, {1, 64}, {1, 256}, {1, 4096},
};

// Blocks a second the line carries at `baud` with ten bit times a byte.
double lineLimit(unsigned baud, int samples) {
    return baud / 10.0 / (3.0 + 2.0 * samples);
}

// Plot 103's own figures of its paints.
struct PlotPaints {
    LRESULT paints = 0;
    LRESULT answered = 0;
    LRESULT delaySumUs = 0;
    LRESULT delayMaxUs = 0;
};

PlotPaints plotPaints(const Peilwerk& app) {
    static const UINT message = RegisterWindowMessageW(L"PlotXY paint figures");
    PlotPaints p;
    HWND plot = app.item(IDC_PLOT_IQ);
    LRESULT* fields[] = {&p.paints, &p.answered, &p.delaySumUs, &p.delayMaxUs};
    for (WPARAM k = 0; k < 4; ++k)
        *fields[k] = app.send(plot, message, k, 0);
    return p;
}

// The CPU time of the program's dialog thread so far, in seconds.
double dialogThreadSeconds(const Peilwerk& app) {
    DWORD threadId = GetWindowThreadProcessId(app.dialog(), nullptr);
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId);
    if (!thread)
        return 0;
    FILETIME created, ended, kernel, user;
    BOOL ok = GetThreadTimes(thread, &created, &ended, &kernel, &user);
    CloseHandle(thread);
    if (!ok)
        return 0;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}

// A positive whole number from the environment, or `fallback` where it
// gives none.
long positiveSetting(const char* variable, long fallback) {
    const long value = std::strtol(simclient::env(variable).c_str(), nullptr, 10);
    return value > 0 ? value : fallback;
}

// `rate` as a share of `peer`'s, 0 without a peer.
double ratio(double rate, double peer) {
    return peer > 0 ? rate / peer : 0.0;
}

struct RateFigures {
    double meanHz = 0;
    unsigned highestHz = 0;
    double servedHz = 0;
    double worstResponseMs = 0;
    double dialogBusy = 0;  // share of the wall time
    double plotPaintsPerSecond = 0;
    double meanDelayMs = 0;
    double worstDelayMs = 0;
};

// Samples the rate field and the UI thread's response for `ms`.
RateFigures sample(const Peilwerk& app, DWORD ms) {
    RateFigures f;
    int samples = 0;
    long long blocksBefore = e2e::simBlocks();
    const double cpuBefore = dialogThreadSeconds(app);
    const PlotPaints paintsBefore = plotPaints(app);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        e2e::pump(200);
        f.worstResponseMs = std::max(f.worstResponseMs, app.responseMs());
        unsigned hz = std::wcstoul(app.text(IDC_RATE).c_str(), nullptr, 10);
        f.highestHz = std::max(f.highestHz, hz);
        f.meanHz += hz;
        ++samples;
    }
    DWORD took = GetTickCount() - start;
    f.meanHz /= samples > 0 ? samples : 1;
    f.servedHz = 1000.0 * static_cast<double>(e2e::simBlocks() - blocksBefore) / took;
    f.dialogBusy = (dialogThreadSeconds(app) - cpuBefore) * 1000.0 / took;
    const PlotPaints p = plotPaints(app);
    f.plotPaintsPerSecond = 1000.0 * static_cast<double>(p.paints - paintsBefore.paints) / took;
    const LRESULT answered = p.answered - paintsBefore.answered;
    if (answered > 0)
        f.meanDelayMs =
            static_cast<double>(p.delaySumUs - paintsBefore.delaySumUs) / 1000.0 / answered;
    // The plot's worst since it was created: the run starts with a fresh program.
    f.worstDelayMs = static_cast<double>(p.delayMaxUs) / 1000.0;
    return f;
}

bool run(Peilwerk& app,
         unsigned baud,
         const e2e::SimSetup& setup,
         const std::wstring& arguments = L"") {
    e2e::clearStoredState();
    if (!e2e::configureSim(setup) || !e2e::writeComSel(simclient::portIndex(), baud))
        return false;
    if (!app.start(arguments) || !app.clickStart())
        return false;
    // The first rate window after a start is discarded by the program.
    return app.waitForReadings(3) &&
           Peilwerk::waitFor([&] { return !app.text(IDC_RATE).empty(); }, 5000);
}

// The full-speed block rate with long blocks, with the visualisation on and
// off in turns within one program run (PW_BENCH_VISUAL_ROUNDS turns each,
// default 3), so that other work on the machine weighs on both alike: what
// drawing the curves costs the measurement.
bool printVisualisationCost(int samples) {
    e2e::SimSetup setup;
    setup.samples = samples;
    setup.paceLine = false;
    const long rounds = positiveSetting("PW_BENCH_VISUAL_ROUNDS", 3);
    Peilwerk app;
    if (!run(app, 921600, setup))
        return false;
    std::printf("answering at once, %d samples, visualisation on against off:\n", samples);
    double served[2] = {0, 0};
    for (long r = 0; r < rounds; ++r) {
        RateFigures f[2];
        for (int visual = 1; visual >= 0; --visual) {
            if (app.checked(IDC_VISUAL) != (visual != 0))
                app.click(IDC_VISUAL);
            e2e::pump(1000);
            f[visual] = sample(app, 5000);
            served[visual] += f[visual].servedHz;
        }
        std::printf(
            "  turn %ld: rate field mean %.1f Hz against %.1f Hz, served %.1f/s against %.1f/s,"
            " ratio %.2f; dialog thread busy %.1f %% against %.1f %%, plot 103 %.1f paints/s,"
            " request to paint %.1f ms mean\n",
            r + 1, f[1].meanHz, f[0].meanHz, f[1].servedHz, f[0].servedHz,
            ratio(f[1].servedHz, f[0].servedHz), 100.0 * f[1].dialogBusy, 100.0 * f[0].dialogBusy,
            f[1].plotPaintsPerSecond, f[1].meanDelayMs);
        std::fflush(stdout);
    }
    std::printf("  all turns: served %.1f/s against %.1f/s, ratio %.3f\n", served[1] / rounds,
                served[0] / rounds, ratio(served[1], served[0]));
    app.clickStopAndWait();
    return true;
}

// The block rate with the session recorded against without, each in a
// program run of its own (the recording is chosen at the start), in turns
// (PW_BENCH_RECORDING_ROUNDS each, default 2): on the paced line the goal
// names, and with the simulator answering at once and the visualisation
// off, where nothing but the program's own work limits the rate. The file
// lies in the prefix's temporary folder, on disk, and is removed afterwards.
bool printRecordingCost(bool paced) {
    e2e::SimSetup setup;
    setup.paceLine = paced;
    setup.samples = 256;
    const long rounds = positiveSetting("PW_BENCH_RECORDING_ROUNDS", 2);
    char folder[MAX_PATH];
    if (!GetTempPathA(sizeof folder, folder))
        return false;
    const std::string file = std::string(folder) + "peilwerk_bench.pwrec";
    std::printf("%s at %u baud, 256 samples, session recorded against not:\n",
                paced ? "paced line, visualisation on" : "answering at once, visualisation off",
                kBaud);
    double served[2] = {0, 0};
    for (long r = 0; r < rounds; ++r) {
        RateFigures f[2];
        for (int recording = 0; recording <= 1; ++recording) {
            Peilwerk app;
            const std::wstring arguments =
                recording ? L"--record \"" + e2e::widen(file) + L"\"" : L"";
            if (!run(app, kBaud, setup, arguments))
                return false;
            if (!paced)
                app.click(IDC_VISUAL);
            e2e::pump(1500);
            f[recording] = sample(app, kProgramMs);
            if (!app.clickStopAndWait())
                return false;
            served[recording] += f[recording].servedHz;
        }
        // The pane drops its oldest lines in a fast run, so the file tells.
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (!GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data) ||
            (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0)) {
            std::printf("  the session was not recorded\n");
            return false;
        }
        std::printf("  turn %ld: served %.1f/s recorded against %.1f/s, ratio %.3f; file %.1f MB\n",
                    r + 1, f[1].servedHz, f[0].servedHz, ratio(f[1].servedHz, f[0].servedHz),
                    data.nFileSizeLow / 1048576.0);
        std::fflush(stdout);
        DeleteFileA(file.c_str());
    }
    std::printf("  all turns: served %.1f/s recorded against %.1f/s, ratio %.3f\n",
                served[1] / rounds, served[0] / rounds, ratio(served[1], served[0]));
    return true;
}

bool timeCourseStored() {
    DWORD value = 0, size = sizeof value;
    return RegGetValueW(HKEY_CURRENT_USER, L"Software\\Lindgrau\\Peilwerk", L"Zeitverlauf",
                        RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS &&
           value != 0;
}

// The block rate at 921600 baud with 64-sample blocks, with "Zeitverlauf
// zeichnen" on against off, in turns within one program run
// (PW_BENCH_TIMECOURSE_ROUNDS each, default 3), visualisation on: what the
// movement plot costs the measurement, on the paced line the goal names
// and with the simulator answering at once, where the program's own work
// alone limits the rate.
bool printTimeCourseCost(bool paced) {
    e2e::SimSetup setup;
    setup.paceLine = paced;
    setup.samples = 64;
    const long rounds = positiveSetting("PW_BENCH_TIMECOURSE_ROUNDS", 3);
    Peilwerk app;
    if (!run(app, kBaud, setup))
        return false;
    std::printf("%s at %u baud, 64 samples, \"Zeitverlauf zeichnen\" on against off:\n",
                paced ? "paced line" : "answering at once", kBaud);
    double served[2] = {0, 0};
    for (long r = 0; r < rounds; ++r) {
        RateFigures f[2];
        for (int on = 1; on >= 0; --on) {
            if (timeCourseStored() != (on != 0))
                app.send(app.dialog(), WM_SYSCOMMAND, kTimeCourseCommand);
            if (timeCourseStored() != (on != 0)) {
                std::printf("  the menu item did not turn the plot %s\n", on ? "on" : "off");
                return false;
            }
            e2e::pump(1000);
            f[on] = sample(app, 5000);
            served[on] += f[on].servedHz;
        }
        std::printf(
            "  turn %ld: served %.1f/s on against %.1f/s off, ratio %.3f; dialog thread busy "
            "%.1f %% against %.1f %%, worst response %.1f ms against %.1f ms\n",
            r + 1, f[1].servedHz, f[0].servedHz, ratio(f[1].servedHz, f[0].servedHz),
            100.0 * f[1].dialogBusy, 100.0 * f[0].dialogBusy, f[1].worstResponseMs,
            f[0].worstResponseMs);
        std::fflush(stdout);
    }
    std::printf("  all turns: served %.1f/s on against %.1f/s off, ratio %.3f\n",
                served[1] / rounds, served[0] / rounds, ratio(served[1], served[0]));
    app.clickStopAndWait();
    e2e::clearStoredState();
    return true;
}

void printUsage(const char* when, const e2e::Usage& u) {
    std::printf("  %-22s resident %7.1f MB, committed %7.1f MB, handles %lu\n", when,
                u.workingSet / 1048576.0, u.pagefile / 1048576.0, u.handles);
}

// The fetch-only client against the simulator as the case sets it up; 0
// when it could not fetch.
double fetchOnlyRate(const e2e::SimSetup& setup, DWORD ms = kFetchOnlyMs) {
    if (!e2e::configureSim(setup))
        return 0;
    e2e::FetchClient client;
    if (!client.open(simclient::comNumber(), kBaud))
        return 0;
    return client.rate(ms);
}

bool measureCase(const RateCase& c) {
    e2e::SimSetup setup;
    setup.paceLine = c.paced;
    setup.samples = c.samples;
    Peilwerk app;
    if (!run(app, kBaud, setup))
        return false;
    if (!c.visual)
        app.click(IDC_VISUAL);
    e2e::pump(1500);
    RateFigures f = sample(app, kProgramMs);
    if (!app.clickStopAndWait())
        return false;
    const double bare = fetchOnlyRate(setup);
    std::printf(
        "%-16s %4d samples, visualisation %-3s: program %6.1f/s (field %6.1f Hz), "
        "fetch-only %6.1f/s, ratio %.3f, worst response %5.1f ms, dialog thread busy %4.1f %%, "
        "plot 103 %5.1f paints/s, request to paint %4.1f ms mean, %4.1f ms worst\n",
        c.paced ? "paced line" : "answering at once", c.samples, c.visual ? "on" : "off",
        f.servedHz, f.meanHz, bare, ratio(f.servedHz, bare), f.worstResponseMs,
        100.0 * f.dialogBusy, f.plotPaintsPerSecond, f.meanDelayMs, f.worstDelayMs);
    std::fflush(stdout);
    return true;
}

// The program's rate with the session recorded or not, and the fetch-only
// client's, on the line as the case sets it up, as shares of the line's
// limit. The program runs PW_BENCH_LINE_SECONDS (default 6) a case; long
// blocks at least 30 of them.
bool measureLineCase(const LineCase& c) {
    e2e::SimSetup setup;
    setup.paceLine = true;
    setup.samples = c.samples;
    setup.adapterMs = c.adapterMs;
    const long seconds = positiveSetting("PW_BENCH_LINE_SECONDS", 6);
    const double limit = lineLimit(kBaud, c.samples);
    const DWORD ms =
        std::max<DWORD>(static_cast<DWORD>(seconds) * 1000, static_cast<DWORD>(30000.0 / limit));
    char folder[MAX_PATH];
    if (!GetTempPathA(sizeof folder, folder))
        return false;
    const std::string file = std::string(folder) + "peilwerk_bench_line.pwrec";
    double program[2] = {0, 0};
    for (int recording = 0; recording <= 1; ++recording) {
        DeleteFileA(file.c_str());
        Peilwerk app;
        const std::wstring arguments = recording ? L"--record \"" + e2e::widen(file) + L"\"" : L"";
        if (!run(app, kBaud, setup, arguments))
            return false;
        e2e::pump(1500);
        program[recording] = sample(app, ms).servedHz;
        if (!app.clickStopAndWait())
            return false;
    }
    DeleteFileA(file.c_str());
    const double bare = fetchOnlyRate(setup, ms);
    char where[32];
    if (c.adapterMs)
        std::snprintf(where, sizeof where, "adapter %2u ms", c.adapterMs);
    else
        std::snprintf(where, sizeof where, "directly");
    std::printf(
        "%-13s %4d samples: line %6.1f/s; program %6.1f/s (%.3f), recorded %6.1f/s (%.3f); "
        "fetch-only %6.1f/s (%.3f)\n",
        where, c.samples, limit, program[0], program[0] / limit, program[1], program[1] / limit,
        bare, bare / limit);
    std::fflush(stdout);
    return true;
}

// PW_BENCH_PARTS names the parts to run ("rates visual memory"); all when unset.
bool wanted(const char* part) {
    std::string parts = simclient::env("PW_BENCH_PARTS");
    return parts.empty() || parts.find(part) != std::string::npos;
}

}  // namespace

int main() {
    if (!simclient::available() || simclient::env("PW_PEILWERK_EXE").empty()) {
        std::fprintf(stderr, "run through with_peilwerk_sim.sh with PW_PEILWERK_EXE set\n");
        return 2;
    }
    const long minutes = positiveSetting("PW_BENCH_MINUTES", 10);
    if (wanted("line")) {
        std::printf(
            "the line's limit at %u baud, visualisation on; in brackets the share of the "
            "limit:\n",
            kBaud);
        const long only = positiveSetting("PW_BENCH_SAMPLES", 0);
        for (const LineCase& c : kLineCases) {
            if (only > 0 && c.samples != only)
                continue;
            if (!measureLineCase(c))
                return 1;
        }
    }
    if (wanted("rates")) {
        std::printf("block rates at %u baud; ratio = program / fetch-only client:\n", kBaud);
        const long only = positiveSetting("PW_BENCH_SAMPLES", 0);
        for (const RateCase& c : kRateCases) {
            if (only > 0 && c.samples != only)
                continue;
            if (!measureCase(c))
                return 1;
        }
    }
    if (wanted("visual") && !printVisualisationCost(4096))
        return 1;
    if (wanted("recording") && (!printRecordingCost(true) || !printRecordingCost(false)))
        return 1;
    if (wanted("timecourse") && (!printTimeCourseCost(true) || !printTimeCourseCost(false)))
        return 1;

    if (wanted("memory")) {
        e2e::SimSetup setup;
        setup.paceLine = false;
        Peilwerk app;
        if (!run(app, 921600, setup))
            return 1;
        std::printf("memory at full speed with visualisation:\n");
        printUsage("after start", app.usage());
        RateFigures first = sample(app, 60000);
        printUsage("after 1 minute", app.usage());
        double worst = first.worstResponseMs;
        for (long m = 1; m < minutes; ++m)
            worst = std::max(worst, sample(app, 60000).worstResponseMs);
        char when[32];
        std::snprintf(when, sizeof when, "after %ld minutes", minutes);
        printUsage(when, app.usage());
        std::printf("  worst response over the run %.1f ms\n", worst);
        app.clickStopAndWait();
    }
    return 0;
}
