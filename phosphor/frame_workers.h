#pragma once

// Threads kept for the parts of a frame: started with the first frame that
// wants them and kept until stop(), so that a frame pays only for waking
// them. Natively and under Windows alike (std::thread of the posix runtime).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class FrameWorkers {
  public:
    // Parts of one run at most: the calling thread and the kept ones.
    static constexpr unsigned kMaxParts = 16;

    using Task = void (*)(void* context, unsigned part);

    FrameWorkers() = default;
    ~FrameWorkers() { stop(); }
    FrameWorkers(const FrameWorkers&) = delete;
    FrameWorkers& operator=(const FrameWorkers&) = delete;

    // Runs task(context, p) for every p below parts (at most kMaxParts), part
    // 0 on the calling thread and each other part on a kept thread of its
    // own, and returns when all are done. Only one thread calls run.
    void run(unsigned parts, Task task, void* context);
    // The same without part 0: the kept threads start on parts 1 .. parts - 1
    // and the calling thread goes on at once; wait() returns when they are
    // done. Every post is followed by a wait before the next run or post.
    void post(unsigned parts, Task task, void* context);
    void wait();
    // Ends and joins the kept threads; a later run starts them again.
    void stop();
    unsigned started() const { return started_; }

  private:
    // The loop of the kept thread for `part`; `seen` is the generation
    // before the first run it takes part in.
    void serve(unsigned part, uint64_t seen);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    // The run's number above its count of parts (the low kPartBits bits),
    // written by the calling thread under mutex_ after the task and context.
    static constexpr unsigned kPartBits = 8;
    static_assert(kMaxParts < (1u << kPartBits), "the count of parts fits its bits");
    std::atomic<uint64_t> generation_{0};
    std::atomic<Task> task_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<unsigned> pending_{0};
    std::atomic<bool> stopping_{false};
    std::thread threads_[kMaxParts];
    unsigned started_ = 0;  // kept threads, for parts 1 .. started_; the calling thread's only
};
