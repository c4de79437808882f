#include "plot/data_source.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

uint32_t DataSource::pointFlags(uint32_t) const {
    return 0;
}

float DataSource::resolution() const {
    return 0.0f;
}

bool DataSource::valueRange(float range[2]) const {
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    uint32_t n = count();
    float chunk[256];
    for (uint32_t first = 0; first < n; first += 256) {
        uint32_t m = n - first < 256 ? n - first : 256;
        readValues(*this, first, m, chunk);
        for (uint32_t i = 0; i < m; ++i) {
            float v = chunk[i];
            if (!std::isfinite(v))
                continue;
            low = v < low ? v : low;
            high = v > high ? v : high;
        }
    }
    range[0] = low;
    range[1] = high;
    return true;
}

const wchar_t* DataSource::name() const {
    return nullptr;
}

const wchar_t* DataSource::unit() const {
    return nullptr;
}

void DataSource::destroy(unsigned flags) {
    if (flags & 1)
        delete this;
}

float IndexSource::value(uint32_t index) const {
    return static_cast<float>(index) * scale + offset;
}

bool IndexSource::valueRange(float range[2]) const {
    // Float products and sums keep the order of their operands, so the values
    // run monotonically with the index: with both ends finite, the ends are
    // what the pass over every value would find.
    if (count_ > 0) {
        float a = value(0), b = value(count_ - 1);
        if (std::isfinite(a) && std::isfinite(b)) {
            range[0] = b < a ? b : a;
            range[1] = b > a ? b : a;
            return true;
        }
    }
    return DataSource::valueRange(range);
}

void ArraySource::destroy(unsigned flags) {
    delete[] values_;
    values_ = nullptr;
    count_ = 0;
    DataSource::destroy(flags);
}

void readValues(const DataSource& source, uint32_t first, uint32_t count, float* out) {
    // Only the exact kinds: a derived kind may answer value() its own way.
    if (typeid(source) == typeid(ArraySource)) {
        if (count) {
            const float* values = static_cast<const ArraySource&>(source).values();
            std::memcpy(out, values + first, count * sizeof(float));
        }
        return;
    }
    if (typeid(source) == typeid(IndexSource)) {
        const auto& index = static_cast<const IndexSource&>(source);
        for (uint32_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(first + i) * index.scale + index.offset;
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        out[i] = source.value(first + i);
}
