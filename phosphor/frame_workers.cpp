#include "phosphor/frame_workers.h"

#include <emmintrin.h>

#include <algorithm>

namespace {

// A frame's stages follow each other within microseconds, and waking a
// sleeping thread costs more than that (under Wine a round trip to the
// wineserver for each thread), so both sides watch the counters for a while
// before they sleep: about 100 to 300 us of PAUSE.
constexpr int kSpins = 4000;

template <typename Done>
bool spinUntil(Done&& done) {
    for (int i = 0; i < kSpins; ++i) {
        if (done())
            return true;
        _mm_pause();
        // A thread still at work may be waiting for this core.
        if (i % 64 == 63)
            std::this_thread::yield();
    }
    return done();
}

}  // namespace

void FrameWorkers::run(unsigned parts, Task task, void* context) {
    parts = std::min(std::max(parts, 1u), kMaxParts);
    if (parts > 1)
        post(parts, task, context);
    task(context, 0);
    wait();
}

void FrameWorkers::post(unsigned parts, Task task, void* context) {
    parts = std::min(std::max(parts, 1u), kMaxParts);
    if (parts == 1)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (started_ + 1 < parts) {
            unsigned part = ++started_;
            // It waits for the run after the last one it could have seen.
            threads_[part] = std::thread(&FrameWorkers::serve, this, part, generation_.load());
        }
        task_.store(task);
        context_.store(context);
        pending_.store(parts - 1);
        uint64_t count = (generation_.load() >> kPartBits) + 1;
        generation_.store(count << kPartBits | parts);
    }
    wake_.notify_all();
}

void FrameWorkers::wait() {
    if (spinUntil([this] { return pending_.load() == 0; }))
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return pending_.load() == 0; });
}

void FrameWorkers::serve(unsigned part, uint64_t seen) {
    for (;;) {
        auto posted = [&] { return stopping_.load() || generation_.load() != seen; };
        if (!spinUntil(posted)) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, posted);
        }
        if (stopping_.load())
            return;
        // The count of parts comes with the generation: a thread without a
        // part in this run may still be reading it when the next run is
        // stored. The task and its context were stored before the
        // generation moved on and stay until this thread's part is done.
        seen = generation_.load();
        if (part >= (seen & ((1u << kPartBits) - 1)))
            continue;
        task_.load()(context_.load(), part);
        if (pending_.fetch_sub(1) == 1) {
            // Under the lock, so that a caller between its test and its
            // sleep cannot miss the notification.
            std::lock_guard<std::mutex> lock(mutex_);
            finished_.notify_one();
        }
    }
}

void FrameWorkers::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (started_ == 0)
            return;
        stopping_.store(true);
    }
    wake_.notify_all();
    for (unsigned part = 1; part <= started_; ++part)
        threads_[part].join();
    started_ = 0;
    stopping_.store(false);
}
