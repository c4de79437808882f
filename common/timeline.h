#pragma once

// A timeline of the worker's steps and the dialog thread's handlers, to see
// where a block's time goes. Compiled in only with the CMake option
// PW_TIMELINE (a build of its own: cmake --preset windows -DPW_TIMELINE=ON);
// otherwise every macro here is nothing. The program writes the spans when a
// worker is reaped and when the dialog ends, to the file named by the
// environment variable PW_TIMELINE_FILE (default "peilwerk-timeline.csv" in
// the working directory), and a summary per thread and step beside it
// (the same name with ".summary.txt"). docs/performance.md shows its use.
//
// PW_TIMELINE_SPAN("name") times the rest of the enclosing block;
// PW_TIMELINE_THREAD("name") names the calling thread; PW_TIMELINE_WRITE()
// writes what was recorded so far. Names must be string literals.

#ifdef PW_TIMELINE

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace timeline {

struct Entry {
    const char* what;
    uint32_t thread;
    uint64_t beginUs;
    uint64_t endUs;
};

// The newest spans are kept; older ones are overwritten.
constexpr size_t kCapacity = size_t(1) << 18;
constexpr uint32_t kMaxThreads = 16;

inline Entry entries[kCapacity];
inline std::atomic<uint64_t> recorded{0};
inline std::atomic<uint32_t> threadCount{0};
inline std::atomic<const char*> threadNames[kMaxThreads];

inline uint64_t nowUs() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now() - start).count());
}

inline uint32_t threadIndex() {
    thread_local const uint32_t index = threadCount.fetch_add(1) % kMaxThreads;
    return index;
}

inline void nameThread(const char* name) {
    threadNames[threadIndex()].store(name);
}

inline void record(const char* what, uint64_t beginUs, uint64_t endUs) {
    uint64_t slot = recorded.fetch_add(1);
    entries[slot % kCapacity] = Entry{what, threadIndex(), beginUs, endUs};
}

class Span {
  public:
    explicit Span(const char* what) : what_(what), beginUs_(nowUs()) {}
    ~Span() { record(what_, beginUs_, nowUs()); }
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

  private:
    const char* what_;
    uint64_t beginUs_;
};

inline std::string threadName(uint32_t index) {
    const char* name = threadNames[index].load();
    return name ? name : "thread " + std::to_string(index);
}

// Writes the spans in the order they began and the summary; false when a
// file cannot be written. Spans still being recorded meanwhile may be torn.
inline bool write() {
    const char* path = std::getenv("PW_TIMELINE_FILE");
    std::string csv = path && *path ? path : "peilwerk-timeline.csv";
    uint64_t n = recorded.load();
    uint64_t first = n > kCapacity ? n - kCapacity : 0;
    std::vector<Entry> spans;
    spans.reserve(static_cast<size_t>(n - first));
    for (uint64_t i = first; i < n; ++i)
        spans.push_back(entries[i % kCapacity]);
    std::sort(spans.begin(), spans.end(),
              [](const Entry& a, const Entry& b) { return a.beginUs < b.beginUs; });
    FILE* out = std::fopen(csv.c_str(), "w");
    if (!out)
        return false;
    std::fprintf(out, "thread,step,begin_us,end_us,duration_us\n");
    for (const Entry& e : spans) {
        std::fprintf(out, "%s,%s,%llu,%llu,%llu\n", threadName(e.thread).c_str(), e.what,
                     static_cast<unsigned long long>(e.beginUs),
                     static_cast<unsigned long long>(e.endUs),
                     static_cast<unsigned long long>(e.endUs - e.beginUs));
    }
    std::fclose(out);

    // Per thread and step: count, total, mean, longest, and the share of the
    // time the spans cover (from the first span's start to the last one's end).
    struct Sum {
        uint64_t count = 0, totalUs = 0, longestUs = 0;
    };
    std::map<std::pair<std::string, std::string>, Sum> sums;
    uint64_t from = spans.empty() ? 0 : spans.front().beginUs, to = from;
    for (const Entry& e : spans) {
        Sum& s = sums[{threadName(e.thread), e.what}];
        uint64_t d = e.endUs - e.beginUs;
        ++s.count;
        s.totalUs += d;
        s.longestUs = std::max(s.longestUs, d);
        to = std::max(to, e.endUs);
    }
    FILE* summary = std::fopen((csv + ".summary.txt").c_str(), "w");
    if (!summary)
        return false;
    double wallUs = to > from ? static_cast<double>(to - from) : 1.0;
    std::fprintf(summary, "%llu spans over %.3f s%s\n",
                 static_cast<unsigned long long>(spans.size()), wallUs / 1e6,
                 n > kCapacity ? " (the newest only)" : "");
    std::fprintf(summary, "%-10s %-24s %9s %11s %9s %9s %7s\n", "thread", "step", "count",
                 "total ms", "mean us", "max us", "share");
    for (const auto& [key, s] : sums) {
        std::fprintf(summary, "%-10s %-24s %9llu %11.1f %9.1f %9llu %6.1f%%\n", key.first.c_str(),
                     key.second.c_str(), static_cast<unsigned long long>(s.count), s.totalUs / 1e3,
                     static_cast<double>(s.totalUs) / static_cast<double>(s.count),
                     static_cast<unsigned long long>(s.longestUs), 100.0 * s.totalUs / wallUs);
    }
    std::fclose(summary);
    return true;
}

}  // namespace timeline

#define PW_TIMELINE_JOIN2(a, b) a##b
#define PW_TIMELINE_JOIN(a, b) PW_TIMELINE_JOIN2(a, b)
#define PW_TIMELINE_SPAN(name) ::timeline::Span PW_TIMELINE_JOIN(timelineSpan, __LINE__)(name)
#define PW_TIMELINE_THREAD(name) ::timeline::nameThread(name)
#define PW_TIMELINE_WRITE() ::timeline::write()

#else

#define PW_TIMELINE_SPAN(name) static_cast<void>(0)
#define PW_TIMELINE_THREAD(name) static_cast<void>(0)
#define PW_TIMELINE_WRITE() static_cast<void>(0)

#endif
