#pragma once

// A fixed ring from one producing thread to one consuming thread: the
// producer never waits and never allocates, and a full ring refuses the
// entry rather than grow. The two indices are the only shared state.

#include <atomic>
#include <cstddef>
#include <cstdint>

template <typename T, size_t Capacity>
class SpscRing {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "a power of two");

  public:
    // Producer only; false when the ring is full.
    bool push(const T& entry) {
        const uint64_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) >= Capacity)
            return false;
        slots_[tail & (Capacity - 1)] = entry;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer only; false when the ring is empty.
    bool pop(T& entry) {
        const uint64_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return false;
        entry = slots_[head & (Capacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

  private:
    T slots_[Capacity] = {};
    std::atomic<uint64_t> head_{0};
    std::atomic<uint64_t> tail_{0};
};
