#pragma once

// The plot's pixel sizes (fonts, pens, strips) were chosen for a 96-DPI
// screen; on a denser one they grow with it, so that labels keep their size
// beside the text of the window that holds the plot. Plain arithmetic, no window system.

#include <cstdint>

constexpr int32_t kDesignDpi = 96;

// Rounds halves away from zero, as MulDiv does.
constexpr int32_t scaleToDpi(int32_t pixels, int32_t dpi) {
    int64_t p = static_cast<int64_t>(pixels) * dpi;
    return static_cast<int32_t>((p >= 0 ? p + kDesignDpi / 2 : p - kDesignDpi / 2) / kDesignDpi);
}
