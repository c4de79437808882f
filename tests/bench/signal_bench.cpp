// Prints the cost of one phase evaluation pass without sensor or dialog I/O
// for typical block lengths, our transform against its per-butterfly form
// and, where FFTW is at hand, against FFTW's single-precision one. Not part
// of the test run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "signal/dsp.h"
#include "signal/tone_fit.h"
#include "tests/support/reference_fft.h"

#ifdef _WIN32
#include "measurement/block_source.h"
#include "measurement/measurement_run.h"
#include "shell/log_pane.h"
#endif

#ifdef PW_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

std::vector<Complex> testBlock(size_t n) {
    std::vector<Complex> b(n);
    for (size_t i = 0; i < n; ++i) {
        double a = 2 * 3.14159265358979 * 20 * static_cast<double>(i) / 256 + 0.3;
        b[i] = {std::round(static_cast<float>(40 * std::cos(a))),
                std::round(static_cast<float>(40 * std::cos(a + 0.5)))};
    }
    return b;
}

int passesFor(size_t n) {
    return static_cast<int>(200000 / (n * 12)) + 10;
}

// The fastest of ten batches of `passes` calls: other work on a shared
// machine only ever adds time, so the least is the closest to the cost.
template <typename Fn>
double microsecondsPer(int passes, Fn fn) {
    fn();  // warm-up: windows, plans and caches
    double best = 1e30;
    for (int batch = 0; batch < 10; ++batch) {
        auto start = Clock::now();
        for (int i = 0; i < passes; ++i)
            fn();
        std::chrono::duration<double, std::micro> took = Clock::now() - start;
        best = std::min(best, took.count() / passes);
    }
    return best;
}

#ifdef _WIN32
// The same block at every fetch.
class BenchSource final : public BlockSource {
  public:
    explicit BenchSource(size_t n) : block_(testBlock(n)) {}
    const char* name() override { return "bench"; }
    WorkerExitCode open() override { return WORKER_STOPPED; }
    FetchResult fetch(ComplexArray& block) override {
        return block.assign(block_.data(), block_.size()) ? FetchResult::kBlock
                                                          : FetchResult::kFailed;
    }
    bool refusal(uint8_t&) override { return false; }
    void close() override {}

  private:
    std::vector<Complex> block_;
};
class DropLines final : public LogRoute {
  public:
    void put(const wchar_t*) override {}
};

// The real cycle of a run with the sensor replaced and no dialog: the check
// boxes read as clear, so nothing is posted.
double evaluatePass(size_t n) {
    BenchSource source(n);
    MeasurementRun run(source, 921600);
    DropLines drop;
    LogRoute* before = setLogRoute(&drop);
    double us = microsecondsPer(passesFor(n), [&run] { run.phases().evaluate(); });
    setLogRoute(before);
    return us;
}
#else
// The same numeric work as evaluatePhases, without fetch, dialog and log.
double evaluatePass(size_t n) {
    ComplexArray block;
    std::vector<Complex> samples = testBlock(n);
    block.assign(samples.data(), n);
    const int count = static_cast<int>(n);
    GateWindow middle, end;
    makeGate(middle, count, (count * 33 + 50) / 100, (count * 66 + 50) / 100, count / 16);
    makeGate(end, count, (count * 66 + 50) / 100, count, count / 16);
    volatile float sink = 0;
    return microsecondsPer(passesFor(n), [&] {
        FloatArray i = mapToFloat(block, realPart);
        FloatArray q = mapToFloat(block, imagPart);
        ToneFit a, b, c, d;
        analyseTone(i, middle, a);
        analyseTone(q, middle, b);
        analyseTone(i, end, c);
        analyseTone(q, end, d);
        sink = phaseReading(a.phase, b.phase, c.phase, d.phase).endDifference;
    });
}
#endif

double ourFft(size_t n) {
    std::vector<Complex> source = testBlock(n);
    ComplexArray data;
    data.resize(n);
    // Each pass starts from the same input; the copy is a small part of it.
    return microsecondsPer(passesFor(n) * 4, [&] {
        std::memcpy(data.data(), source.data(), n * sizeof(Complex));
        fft(data);
    });
}

// The transform with a twiddle computed at every butterfly, as it was before
// the table.
double perButterfly(size_t n) {
    std::vector<Complex> source = testBlock(n);
    ComplexArray data;
    data.assign(source.data(), n);
    volatile float sink = 0;
    return microsecondsPer(passesFor(n), [&] { sink = perButterflyFft(data)[1].re; });
}

#ifdef PW_HAVE_FFTW
double fftwFft(size_t n) {
    fftwf_complex* in = fftwf_alloc_complex(n);
    fftwf_complex* out = fftwf_alloc_complex(n);
    fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), in, out, FFTW_FORWARD, FFTW_MEASURE);
    std::vector<Complex> source = testBlock(n);
    std::memcpy(in, source.data(), n * sizeof(Complex));
    double us = microsecondsPer(passesFor(n) * 4, [&] {
        std::memcpy(in, source.data(), n * sizeof(Complex));
        fftwf_execute(plan);
    });
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    return us;
}
#endif

}  // namespace

int main() {
    const size_t lengths[] = {256, 1024, 4096};
    std::printf("evaluate_phases pass without I/O (%s)\n",
#ifdef _WIN32
                "evaluate_phases itself");
#else
                "its numeric work");
#endif
    for (size_t n : lengths)
        std::printf("  N = %5zu: %9.1f us\n", n, evaluatePass(n));
    std::printf("fft, per transform\n");
    for (size_t n : lengths) {
        const double ours = ourFft(n);
        const double old = perButterfly(n);
        std::printf(
            "  N = %5zu: ours %8.2f us, per-butterfly twiddles %8.2f us, %5.1f times as fast", n,
            ours, old, old / ours);
#ifdef PW_HAVE_FFTW
        const double theirs = fftwFft(n);
        std::printf(", FFTW (float, measured plan) %7.2f us, ratio %.1f", theirs, ours / theirs);
#endif
        std::printf("\n");
    }
    return 0;
}
