#include "measurement/dialog_channel.h"

#include <windows.h>

#include <new>

#include "measurement/curve_batches.h"
#include "measurement/dialog_controls.h"
#include "plot/plot_messages.h"

namespace {

// The control takes the array over once the message is in its queue; a post
// that fails leaves it with us.
void postTraceData(HWND plot, int trace, float* values, size_t count) {
    const WPARAM packed = (static_cast<WPARAM>(trace & 0xFFFF) << 16) | (count & 0xFFFF);
    if (!PostMessageW(plot, PXM_SETDATA, packed, reinterpret_cast<LPARAM>(values))) {
        delete[] values;
    }
}

// Null while "&Visualisierung" is off or the control is missing, so that
// nothing is allocated for a plot that will not show it.
HWND visiblePlot(const CheckBoxes& boxes) {
    return boxes.visual ? iqPlot() : nullptr;
}

class DialogChannel final : public RunDialog {
  public:
    CheckBoxes readCheckBoxes() override { return ::readCheckBoxes(); }
    void uncheckRemember() override { ::uncheckRemember(); }
    void showBlockRate(unsigned rate) override { ::showBlockRate(rate); }
    bool curvesHaveRoom() override { return plotQueueHasRoom(); }

    void postIq(const ComplexArray& block, const CheckBoxes& boxes) override {
        postIqCurves(block, boxes);
        if (boxes.visual)
            endCurveBatch();
    }

    uint32_t postCurve(const FloatArray& values, int trace, const CheckBoxes& boxes) override {
        HWND plot = visiblePlot(boxes);
        if (!plot)
            return 0;
        const size_t n = values.size();
        float* copy = new (std::nothrow) float[n];
        if (!copy)
            return 0;
        for (size_t k = 0; k < n; ++k)
            copy[k] = values[k];
        postTraceData(plot, trace, copy, n);
        return 1u << (trace & 31);
    }

    void endCurves(uint32_t mask, const CheckBoxes& boxes) override {
        HWND plot = mask ? visiblePlot(boxes) : nullptr;
        if (plot)
            PostMessageW(plot, PXM_INVALIDATE, 0, static_cast<LPARAM>(mask));
        if (mask)
            endCurveBatch();
    }

  private:
    static void postIqCurves(const ComplexArray& block, const CheckBoxes& boxes) {
        HWND plot = visiblePlot(boxes);
        if (!plot)
            return;
        const size_t n = block.size();
        float* i = new (std::nothrow) float[n];
        float* q = new (std::nothrow) float[n];
        if (!i || !q) {
            delete[] i;
            delete[] q;
            return;
        }
        for (size_t k = 0; k < n; ++k) {
            i[k] = block[k].re;
            q[k] = block[k].im;
        }
        postTraceData(plot, 0, i, n);
        postTraceData(plot, 1, q, n);
        PostMessageW(plot, PXM_INVALIDATE, 0, 3);
    }
};

DialogChannel channel;

}  // namespace

RunDialog& dialogChannel() {
    return channel;
}
