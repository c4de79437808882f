#include "phosphor/frame_workers.h"

#include <algorithm>

void FrameWorkers::run(unsigned parts, Task task, void* context) {
    parts = std::min(std::max(parts, 1u), kMaxParts);
    if (parts == 1) {
        task(context, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (started_ + 1 < parts) {
            unsigned part = ++started_;
            threads_[part] = std::thread(&FrameWorkers::serve, this, part);
        }
        parts_.store(parts);
        task_.store(task);
        context_.store(context);
        pending_.store(parts - 1);
        generation_.fetch_add(1);
    }
    wake_.notify_all();
    task(context, 0);
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return pending_.load() == 0; });
}

void FrameWorkers::serve(unsigned part) {
    uint64_t seen = 0;
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stopping_.load() || generation_.load() != seen; });
        if (stopping_.load())
            return;
        seen = generation_.load();
        if (part >= parts_.load())
            continue;
        Task task = task_.load();
        void* context = context_.load();
        lock.unlock();
        task(context, part);
        lock.lock();
        if (pending_.fetch_sub(1) == 1)
            finished_.notify_one();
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
