#include "phosphor/phosphor_kernels.h"

#include <algorithm>
#include <cmath>

const float brightening = 1.0f;

int32_t planeStride(int width) {
    return ((4 * width + 67) / 4) & ~15;
}

namespace {

// Adds one row's pair of weights at (ix, iy) and (ix + 1, iy) and returns the
// larger of the two sums; a pair outside the plane sums to the bare weights.
float depositPair(const Plane& plane, float ix, float iy, float left, float right) {
    float* cells = static_cast<float*>(plane.data);
    // The comparisons are made on the floored floats so that values far
    // outside the int range (or NaN) are rejected without converting them.
    bool inside = ix >= 0.0f && ix < static_cast<float>(plane.stride - 1) && iy >= 0.0f &&
                  iy < static_cast<float>(plane.height);
    if (!inside) {
        return std::max(left, right);
    }
    size_t index =
        static_cast<size_t>(iy) * static_cast<size_t>(plane.stride) + static_cast<size_t>(ix);
    cells[index] += left;
    cells[index + 1] += right;
    return std::max(cells[index], cells[index + 1]);
}

uint8_t channelByte(float value) {
    float rounded = std::nearbyint(value);
    if (!(rounded >= 0.0f)) {
        return 0;
    }
    return rounded > 255.0f ? 255 : static_cast<uint8_t>(rounded);
}

}  // namespace

float addPointsScalar(const Plane& intensity,
                      const CurvePoint* points,
                      size_t count,
                      const ViewTransform& view) {
    float maximum = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        float px = points[i].x * view.scaleX + view.offsetX;
        float py = points[i].y * view.scaleY + view.offsetY;
        float ix = std::floor(px);
        float iy = std::floor(py);
        float fx = px - ix;
        float fy = py - iy;
        float w00 = (1.0f - fx) * (1.0f - fy);
        float w10 = fx * (1.0f - fy);
        float w01 = (1.0f - fx) * fy;
        float w11 = fx * fy;
        maximum = std::max(maximum, depositPair(intensity, ix, iy, w00, w10));
        maximum = std::max(maximum, depositPair(intensity, ix, iy + 1.0f, w01, w11));
    }
    return maximum;
}

void addColorsScalar(const Plane& image, const Plane& intensity, uint32_t colour, float inverse) {
    const float channels[4] = {static_cast<float>((colour >> 16) & 0xFF),
                               static_cast<float>((colour >> 8) & 0xFF),
                               static_cast<float>(colour & 0xFF), 0.0f};
    size_t cells = static_cast<size_t>(image.stride) * static_cast<size_t>(image.height);
    const float* in = static_cast<const float*>(intensity.data);
    uint8_t* out = static_cast<uint8_t*>(image.data);
    for (size_t i = 0; i < cells; ++i) {
        float v = in[i] * inverse;
        float s = v + brightening * (0.25f - (v - 0.5f) * (v - 0.5f));
        for (int c = 0; c < 4; ++c) {
            int sum = out[4 * i + c] + channelByte(s * channels[c]);
            out[4 * i + c] = static_cast<uint8_t>(std::min(sum, 255));
        }
    }
}
