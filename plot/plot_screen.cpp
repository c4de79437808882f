// What the plot reads of the screen it is shown on.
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

int screenRefreshRate() {
    WindowDc screen(nullptr);
    return screen.get() ? GetDeviceCaps(screen.get(), VREFRESH) : 0;
}
