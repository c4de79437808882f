#include "plot/data_source.h"

#include <cmath>
#include <limits>

uint32_t DataSource::pointFlags(uint32_t) const {
    return 0;
}

float DataSource::resolution() const {
    return 0.0f;
}

bool DataSource::valueRange(float range[2]) const {
    range[0] = std::numeric_limits<float>::infinity();
    range[1] = -std::numeric_limits<float>::infinity();
    uint32_t n = count();
    for (uint32_t i = 0; i < n; ++i) {
        float v = value(i);
        if (!std::isfinite(v))
            continue;
        if (v < range[0])
            range[0] = v;
        if (v > range[1])
            range[1] = v;
    }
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

void ArraySource::destroy(unsigned flags) {
    delete[] values_;
    values_ = nullptr;
    count_ = 0;
    DataSource::destroy(flags);
}
