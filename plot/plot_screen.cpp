#include <windows.h>

#include "common/win_handles.h"
#include "plot/plot_instance.h"

int32_t screenDpi() {
    WindowDc screen(nullptr);
    if (!screen.get())
        return kDesignDpi;
    int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
    return dpi > 0 ? dpi : kDesignDpi;
}

int32_t plotPixels(const PlotControl& plot, int32_t pixels) {
    return scaleToDpi(pixels, plot.dpi);
}
