#include <windows.h>

#include "plot/plot_instance.h"

int32_t screenDpi() {
    HDC dc = GetDC(nullptr);
    if (!dc)
        return kDesignDpi;
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : kDesignDpi;
}

int32_t plotPixels(const PlotControl& plot, int32_t pixels) {
    return scaleToDpi(pixels, plot.dpi);
}
