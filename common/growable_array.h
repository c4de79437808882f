#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "common/complex.h"

// A heap array of plain values with begin, end and capacity. It grows into
// new storage of the next power of two at or above the needed count (at
// least 4); a growth that fails leaves the array as it was and reports false.
template <typename T>
class GrowableArray {
    static_assert(std::is_trivially_copyable<T>::value, "values are moved with memcpy");

public:
    GrowableArray() = default;
    ~GrowableArray() { std::free(begin_); }
    GrowableArray(const GrowableArray&) = delete;
    GrowableArray& operator=(const GrowableArray&) = delete;
    GrowableArray(GrowableArray&& other) noexcept { swap(other); }
    GrowableArray& operator=(GrowableArray&& other) noexcept {
        if (this != &other) {
            clear();
            release();
            swap(other);
        }
        return *this;
    }

    size_t size() const { return static_cast<size_t>(end_ - begin_); }
    size_t capacity() const { return static_cast<size_t>(cap_ - begin_); }
    bool empty() const { return begin_ == end_; }
    T* data() { return begin_; }
    const T* data() const { return begin_; }
    T* begin() { return begin_; }
    T* end() { return end_; }
    const T* begin() const { return begin_; }
    const T* end() const { return end_; }
    T& operator[](size_t i) { return begin_[i]; }
    const T& operator[](size_t i) const { return begin_[i]; }
    T& back() { return end_[-1]; }

    static size_t grownCapacity(size_t needed) {
        size_t cap = 4;
        while (cap < needed) {
            if (cap > (static_cast<size_t>(-1) >> 2) / sizeof(T)) return 0;
            cap <<= 1;
        }
        return cap;
    }

    // Makes room for at least `count` values; the length is unchanged.
    bool reserve(size_t count) {
        if (count <= capacity()) return true;
        size_t cap = grownCapacity(count);
        if (cap == 0) return false;
        // The old storage is freed only once the values are across: a
        // growth that fails leaves it as it was.
        size_t len = size();
        T* grown = static_cast<T*>(std::malloc(cap * sizeof(T)));
        if (!grown) return false;
        if (len) std::memcpy(static_cast<void*>(grown), begin_, len * sizeof(T));
        std::free(begin_);
        begin_ = grown;
        end_ = grown + len;
        cap_ = grown + cap;
        return true;
    }

    // New values are zero; a shrink keeps the storage.
    bool resize(size_t count) {
        size_t len = size();
        if (count > len) {
            if (!reserve(count)) return false;
            std::memset(static_cast<void*>(begin_ + len), 0, (count - len) * sizeof(T));
        }
        end_ = begin_ + count;
        return true;
    }

    bool push_back(const T& value) {
        if (end_ == cap_ && !reserve(size() + 1)) return false;
        *end_++ = value;
        return true;
    }

    bool insert(size_t at, const T& value) {
        if (at > size()) return false;
        if (end_ == cap_ && !reserve(size() + 1)) return false;
        std::memmove(static_cast<void*>(begin_ + at + 1), begin_ + at, (size() - at) * sizeof(T));
        begin_[at] = value;
        ++end_;
        return true;
    }

    void erase(size_t at) {
        if (at >= size()) return;
        std::memmove(static_cast<void*>(begin_ + at), begin_ + at + 1, (size() - at - 1) * sizeof(T));
        --end_;
    }

    bool assign(const T* values, size_t count) {
        if (!reserve(count)) return false;
        if (count) std::memmove(static_cast<void*>(begin_), values, count * sizeof(T));
        end_ = begin_ + count;
        return true;
    }

    bool copyFrom(const GrowableArray& other) { return assign(other.data(), other.size()); }

    void clear() { end_ = begin_; }

    void release() {
        std::free(begin_);
        begin_ = end_ = cap_ = nullptr;
    }

    void swap(GrowableArray& other) noexcept {
        T* b = begin_; T* e = end_; T* c = cap_;
        begin_ = other.begin_; end_ = other.end_; cap_ = other.cap_;
        other.begin_ = b; other.end_ = e; other.cap_ = c;
    }

private:
    T* begin_ = nullptr;
    T* end_ = nullptr;
    T* cap_ = nullptr;
};

using ComplexArray = GrowableArray<Complex>;
using FloatArray = GrowableArray<float>;
